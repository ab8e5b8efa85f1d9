#!/usr/bin/env bash
# Runs every suite, one after another, even when an earlier one fails, and ends with one line
# summing them all: "total: N passed, M failed".
#
# Each suite is one function, suite_<name>, that runs its tests, logs to $saida, and calls
# `relatar <name> <passed> <failed>` once; a suite that cannot count its tests reports one
# failure. To add a suite, write its function and add its name to SUITES. Arguments name the
# suites to run (default: all of them), e.g. `ferramentas/testar.sh page lint`.
set -uo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
cd "$raiz"
saida="$raiz/build/resultados"
rm -rf "$saida" && mkdir -p "$saida"

SUITES=(page host asan fuzz windows release lint)

total_ok=0
total_falha=0
relatar() { # suite passed failed
  printf '%-10s %d passed, %d failed\n' "$1:" "$2" "$3" | tee -a "$saida/resumo.txt"
  total_ok=$((total_ok + $2))
  total_falha=$((total_falha + $3))
}

# Page: Vitest in Node and in Chromium (every project of vitest.config.ts).
suite_page() {
  local estado ok falha
  (cd page && npx vitest run --reporter=default --reporter=json --outputFile="$saida/page.json") \
    >"$saida/page.log" 2>&1
  estado=$?
  tail -n 25 "$saida/page.log"
  if [ -s "$saida/page.json" ]; then
    read -r ok falha < <(node -e '
      const r = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
      let falha = r.numFailedTests;
      if (r.numFailedTestSuites > 0 && falha === 0) falha = r.numFailedTestSuites;
      console.log(r.numPassedTests, falha);' "$saida/page.json")
    [ "$estado" -ne 0 ] && [ "$falha" -eq 0 ] && falha=1
  else
    ok=0 falha=1
  fi
  relatar page "$ok" "$falha"
}

# CTest's summary in a log as "passed failed": a skipped test counts as neither, and a run that
# failed (status $2) without a failed test, or left no summary, counts as one failure.
contar_ctest() { # log status
  local linha ok falha todos saltados
  linha=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$1" | tail -1)
  if [ -n "$linha" ]; then
    falha=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$linha")
    todos=$(grep -oE 'out of [0-9]+' <<<"$linha" | grep -oE '[0-9]+')
    # CTest counts a skipped test as passed; it is neither here.
    saltados=$(grep -cE '^\s+[0-9]+ - .*\(Skipped\)$' "$1")
    ok=$((todos - falha - saltados))
  else
    ok=0 falha=1
  fi
  [ "$2" -ne 0 ] && [ "$falha" -eq 0 ] && falha=1
  echo "$ok $falha"
}

# How every CTest suite runs: two tests at a time, each bounded, a failure's output shown.
opcoes_ctest=(--output-on-failure -j2 --timeout 300)

# Runs COMMAND (a CTest run, perhaps wrapped) into the suite's log, shows the log's end and
# reports the suite's counts.
correr_ctest() { # suite command...
  local suite=$1 estado ok falha
  shift
  "$@" >>"$saida/$suite.log" 2>&1
  estado=$?
  tail -n 25 "$saida/$suite.log"
  read -r ok falha < <(contar_ctest "$saida/$suite.log" "$estado")
  relatar "$suite" "$ok" "$falha"
}

# Host: CTest, which also drives the desktop tests under a virtual X server.
suite_host() {
  correr_ctest host ctest --test-dir build/host "${opcoes_ctest[@]}"
}

# ASan: the host built again with clang, AddressSanitizer and UndefinedBehaviorSanitizer
# (ferramentas/asan.sh, build/host-asan): the unit suites (core and Linux platform layer), where
# any report (memory error, leak, undefined behaviour) fails its test, and the desktop cases that
# feed the real program outside input (label desktop_asan, chosen in
# host/cmake/linux/testes_desktop.cmake), run through host/tests/linux/sanitizadores.sh, where a
# report from the launcher or the window process fails the test (leaks are left to the unit
# suites there). The other desktop cases stay on the plain build, for CI's time.
suite_asan() {
  if ! ferramentas/asan.sh >"$saida/asan.log" 2>&1; then
    tail -n 25 "$saida/asan.log"
    relatar asan 0 1
    return
  fi
  correr_ctest asan env ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}" \
    UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}" \
    ctest --test-dir build/host-asan -L '^(nucleo|linux|desktop_asan)$' "${opcoes_ctest[@]}"
}

# Fuzz: each of the host's libFuzzer targets for a few seconds, after replaying the inputs that
# once failed (ferramentas/fuzz_host.sh); one test per target. The page's fuzz targets run in
# the page suite.
suite_fuzz() {
  local linha ok falha
  ferramentas/fuzz_host.sh 5 | tee "$saida/fuzz.log"
  linha=$(tail -n 1 "$saida/fuzz.log")
  if [[ $linha =~ ^([0-9]+)\ passed,\ ([0-9]+)\ failed$ ]]; then
    ok=${BASH_REMATCH[1]} falha=${BASH_REMATCH[2]}
  else
    ok=0 falha=1
  fi
  relatar fuzz "$ok" "$falha"
}

# Windows: the cross-built host's suites under Wine (those that share the one Wine desktop's
# clipboard, focus and hotkeys hold a CTest resource lock). Their test programs are built here
# first (`make windows` builds only what ships). ferramentas/wine.sh prepares the build's
# prefix, the wineserver and a display, and stops them after; a Wine that cannot start fails
# the suite.
suite_windows() {
  local inicio
  inicio=$(date +%s)
  if ! cmake --build build/windows -j "${JOBS:-$(nproc)}" --target programas_teste \
    >"$saida/windows-construcao.log" 2>&1; then
    tail -n 25 "$saida/windows-construcao.log"
    relatar windows 0 1
    return
  fi
  correr_ctest windows ferramentas/wine.sh build/windows \
    ctest --test-dir build/windows "${opcoes_ctest[@]}"
  echo "windows: $(($(date +%s) - inicio)) s under Wine"
}

# Release: ferramentas/publicar.sh on the trees built above, with a key pair made for the run,
# checked by the updater's verifier (host/tests/publicar_test.sh; each check is one test).
suite_release() {
  local linha ok falha
  host/tests/publicar_test.sh build/host build/windows >"$saida/release.log" 2>&1
  tail -n 25 "$saida/release.log"
  linha=$(tail -n 1 "$saida/release.log")
  if [[ $linha =~ ^release:\ ([0-9]+)\ passed,\ ([0-9]+)\ failed$ ]]; then
    ok=${BASH_REMATCH[1]} falha=${BASH_REMATCH[2]}
  else
    ok=0 falha=1
  fi
  relatar release "$ok" "$falha"
}

# Lint: each checker of ferramentas/lint.sh is one test.
suite_lint() {
  local linha ok falha
  ferramentas/lint.sh "$saida" | tee "$saida/lint.log" | grep --line-buffered -v '^lint: '
  linha=$(tail -n 1 "$saida/lint.log")
  if [[ $linha =~ ^lint:\ ([0-9]+)\ passed,\ ([0-9]+)\ failed$ ]]; then
    ok=${BASH_REMATCH[1]} falha=${BASH_REMATCH[2]}
  else
    ok=0 falha=1
  fi
  relatar lint "$ok" "$falha"
}

escolhidas=("$@")
[ ${#escolhidas[@]} -eq 0 ] && escolhidas=("${SUITES[@]}")
for suite in "${escolhidas[@]}"; do
  if declare -F "suite_$suite" >/dev/null; then
    "suite_$suite"
  else
    echo "testar: no suite named '$suite' (suites: ${SUITES[*]})" >&2
    relatar "$suite" 0 1
  fi
done

echo "total: $total_ok passed, $total_falha failed"
[ "$total_falha" -eq 0 ]
