# Two commands for a fresh machine: `make run` and `make test` (see README.md).
SHELL := /bin/bash
BUILD := build
PREFIX ?= $(HOME)/.local
JOBS ?= $(shell nproc)

.PHONY: all preparar page host build run test bench lint format install clean

all: build

preparar:
	@ferramentas/preparar.sh

page: preparar
	@cd page && npx tsc -p . --noEmit && npx vite build --logLevel warn

host: preparar page
	@cmake -S host -B $(BUILD)/host -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD)/host -j $(JOBS)

build: page host

run: build
	@ferramentas/executar.sh

test: build
	@ferramentas/testar.sh

bench: build
	@ferramentas/medir.sh

format: preparar
	@git ls-files -co --exclude-standard 'host/*.cpp' 'host/*.hpp' | xargs clang-format -i
	@cd page && npx prettier --write . >/dev/null

install: build
	@cmake --install $(BUILD)/host --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) page/dist
