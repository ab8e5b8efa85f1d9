#!/usr/bin/env bash
# The host's libFuzzer targets (host/fuzz/*.cpp): the parsers of outside input (clipboard HTML and
# file lists, the page's commands, the single-instance message, paths and command lines).
#
#   ferramentas/fuzz_host.sh SECONDS
#
# Builds them with clang, AddressSanitizer and UndefinedBehaviorSanitizer in build/host-fuzz,
# replays every input that once crashed (host/fuzz/reprodutores/<target>/), then runs each target
# for SECONDS seconds from its seeds (host/fuzz/sementes/<target>/) and the corpus it grew in
# earlier runs (build/host-fuzz/corpus/<target>/). A new crash, leak, sanitizer report or input
# slower than 10 s is written to host/fuzz/reprodutores/<target>/: commit it, and every later
# run replays it until it passes. Prints one line per target and ends with "N passed, M failed"
# (one test per target); the exit status is non-zero when any target failed.
set -uo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
cd "$raiz"
segundos=${1:-5}
jobs=${JOBS:-2}
construcao="$raiz/build/host-fuzz"

if ! command -v clang++ >/dev/null; then
  echo "fuzz_host: clang++ is missing (ferramentas/preparar.sh installs it)" >&2
  echo "0 passed, 1 failed"
  exit 1
fi
mapfile -t alvos < <(cd host/fuzz && ls -1 *.cpp | sed 's/\.cpp$//')
if ! { cmake -S host -B "$construcao" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
         -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DRAVOQT_FUZZ=ON >/dev/null &&
       cmake --build "$construcao" -j "$jobs" --target "${alvos[@]/#/fuzz_}" >"$construcao.log" 2>&1; }; then
  tail -n 40 "$construcao.log" >&2
  echo "fuzz_host: the build failed" >&2
  echo "0 passed, ${#alvos[@]} failed"
  exit 1
fi

# No leak report from what the process keeps until it ends; a hang is an input slower than 10 s.
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ok=0
falha=0
for alvo in "${alvos[@]}"; do
  binario="$construcao/fuzz/fuzz_$alvo"
  reprodutores="host/fuzz/reprodutores/$alvo"
  corpus="$construcao/corpus/$alvo"
  registo="$construcao/fuzz_$alvo.log"
  mkdir -p "$reprodutores" "$corpus"
  estado=0
  shopt -s nullglob
  antigos=("$reprodutores"/*)
  shopt -u nullglob
  if [ ${#antigos[@]} -gt 0 ] && ! "$binario" "${antigos[@]}" >"$registo.replay" 2>&1; then
    echo "fuzz_$alvo: a kept reproducer fails again:"
    tail -n 30 "$registo.replay"
    estado=1
  fi
  # -artifact_prefix: a finding lands in the repository, named after its kind and hash.
  "$binario" -max_total_time="$segundos" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$reprodutores/" "$corpus" "host/fuzz/sementes/$alvo" >"$registo" 2>&1 ||
    estado=1
  execucoes=$(grep -oE 'stat::number_of_executed_units: [0-9]+' "$registo" | grep -oE '[0-9]+$' | tail -1)
  if [ "$estado" -eq 0 ]; then
    ok=$((ok + 1))
    echo "fuzz_$alvo: ${execucoes:-0} runs in ${segundos} s, no finding"
  else
    falha=$((falha + 1))
    echo "fuzz_$alvo: FINDING after ${execucoes:-?} runs (log: $registo)"
    grep -E '^(==[0-9]+==ERROR|SUMMARY|.*runtime error|artifact_prefix|Test unit written)' "$registo" | head -n 8
  fi
done
echo "$ok passed, $falha failed"
[ "$falha" -eq 0 ]
