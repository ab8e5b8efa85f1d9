# Two commands for a fresh machine: `make run` and `make test` (see README.md).
SHELL := /bin/bash
BUILD := build
PREFIX ?= $(HOME)/.local
JOBS ?= $(shell nproc)
MAKEFLAGS += --no-print-directory

# The platforms `make release` builds, signs and offers: `make release PLATFORMS=linux` needs no
# Windows tool chain.
PLATFORMS ?= linux windows

# Which Debian packages the set-up installs (ferramentas/pacotes-debian.txt): building and
# running needs the `run` set; the Windows cross-build the `windows` set; a release the `release`
# set (and `windows` when it builds the installer); the suites, linters, formatters, benchmarks,
# fuzzing and the Debian package the `test` set, which holds every set.
# Override with `make ... PACKAGES=test`.
ifneq ($(filter test bench fuzz lint format deb,$(MAKECMDGOALS)),)
PACKAGES ?= test
else
PACKAGES ?= run $(if $(filter windows,$(MAKECMDGOALS)),windows) \
  $(if $(filter release,$(MAKECMDGOALS)),release $(if $(filter windows,$(PLATFORMS)),windows))
endif

# The page is built again only when a file it is built from changes: every file of page/ that
# git tracks or would track, but for tests, end-to-end tests, benchmarks and test samples.
PAGE_STAMP := $(BUILD)/page.stamp
PAGE_SOURCES := $(wildcard $(shell git ls-files -co --exclude-standard -- page 2>/dev/null \
  | grep -vE '\.test\.tsx?$$|^page/(e2e|bench)/|/amostras/'))
HOST_CONFIGURED := $(BUILD)/host/cmake_install.cmake

.PHONY: all preparar page page-missing host program windows build run test bench fuzz lint format \
  instalavel install deb release clean

all: build

preparar:
	@ferramentas/preparar.sh $(PACKAGES)

# A page/dist removed by hand is built again too.
$(PAGE_STAMP): $(PAGE_SOURCES) $(if $(wildcard page/dist/index.html),,page-missing) | preparar
	@cd page && npx tsc -p . --noEmit && npx vite build --logLevel warn
	@mkdir -p $(@D) && touch $@

page: $(PAGE_STAMP)

# Configured once; later builds re-run CMake themselves when its files change.
$(HOST_CONFIGURED): | preparar
	@cmake -S host -B $(BUILD)/host -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

# Everything: the program, the test programs and the benchmarks.
host: page $(HOST_CONFIGURED)
	@cmake --build $(BUILD)/host -j $(JOBS)

# Only the program (the launcher and the window it starts).
program: page $(HOST_CONFIGURED)
	@cmake --build $(BUILD)/host -j $(JOBS) --target ravoqt

# The Windows program and its installer, cross-built with mingw-w64 into $(BUILD)/windows. Its
# test programs are built by the `windows` suite (ferramentas/testar.sh windows), which runs them
# under Wine. The page is built in: build it first.
windows: page
	@cmake -S host -B $(BUILD)/windows -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/host/cmake/mingw-w64.cmake \
	  -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD)/windows -j $(JOBS)

build: page host

run: program
	@ferramentas/executar.sh

test: build windows
	@JOBS=$(JOBS) ferramentas/testar.sh

bench: build
	@ferramentas/medir.sh

# clang-format, clang-tidy (with the build's compile commands), tsc, eslint and prettier.
lint: $(HOST_CONFIGURED) | preparar
	@ferramentas/lint.sh

# Fuzzing of every reader, SECONDS per target (default 60): `make fuzz SECONDS=300`;
# TARGETS picks some by name: `make fuzz SECONDS=60 TARGETS="xlsx html"`.
fuzz: build
	@RAVOQT_FUZZ_ALVOS="$(TARGETS)" ferramentas/fuzz.sh $(or $(SECONDS),60)

format: preparar
	@git ls-files -co --exclude-standard 'host/*.cpp' 'host/*.hpp' | xargs clang-format -i
	@cd page && npx prettier --write . >/dev/null

# What `make install` installs is the program alone, built in a tree of its own without the
# desktop tests' hooks (RAVOQT_GANCHOS_TESTE): an installed program carries no test hook (`make deb`
# builds its package the same way). `make instalavel` builds that tree, $(INSTALL_BUILD).
INSTALL_BUILD := $(BUILD)/instalar
instalavel: page | preparar
	@cmake -S host -B $(INSTALL_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DRAVOQT_GANCHOS_TESTE=OFF >/dev/null
	@cmake --build $(INSTALL_BUILD) -j $(JOBS) --target ravoqt

install: instalavel
	@cmake --install $(INSTALL_BUILD) --prefix $(PREFIX)

# The Debian package build/ravoqt_<version>_amd64.deb (ferramentas/deb.sh).
deb: page
	@JOBS=$(JOBS) ferramentas/deb.sh

# A signed release: the Windows installer, the Linux archive, their signatures and latest.json
# (ferramentas/publicar.sh; RAVOQT_CHAVE_ASSINATURA and RAVOQT_BASE_RELEASE must be set);
# PLATFORMS picks the platforms.
release: preparar
	@JOBS=$(JOBS) RAVOQT_PLATAFORMAS="$(PLATFORMS)" ferramentas/publicar.sh

clean:
	rm -rf $(BUILD) page/dist
