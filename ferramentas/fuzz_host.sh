#!/usr/bin/env bash
# The host's libFuzzer targets (host/fuzz/*.cpp): the parsers of outside input (clipboard HTML and
# file lists, the page's commands, the single-instance message, paths and command lines).
#
#   ferramentas/fuzz_host.sh SECONDS      (RAVOQT_FUZZ_ALVOS="a b" runs only those targets)
#
# Builds them with AddressSanitizer and UndefinedBehaviorSanitizer (ferramentas/asan.sh, in
# build/host-asan), replays every input that once failed (host/fuzz/reprodutores/<target>/), then
# runs each target, one after another, for SECONDS seconds from its seeds
# (host/fuzz/sementes/<target>/) and the corpus it grew in earlier runs
# (build/host-asan/corpus/<target>/). A new crash, leak, sanitizer report or input slower than
# 10 s is written to host/fuzz/reprodutores/<target>/: commit it once fixed, and every later run
# replays it. Prints one line per target, "fuzz <target>: N runs in S s, no finding" or the
# finding, and ends with "N passed, M failed" (one test per target); the exit status is non-zero
# when any target failed.
set -uo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
cd "$raiz"
segundos=${1:-5}
construcao="$raiz/build/host-asan"

mapfile -t alvos < <(cd host/fuzz && ls -1 *.cpp | sed 's/\.cpp$//')
# RAVOQT_FUZZ_ALVOS (names split by spaces or commas) keeps only those targets.
lista=${RAVOQT_FUZZ_ALVOS:-}
read -ra escolhidos <<<"${lista//,/ }"
if [ ${#escolhidos[@]} -gt 0 ]; then
  todos=("${alvos[@]}")
  alvos=()
  for a in "${todos[@]}"; do
    [[ " ${escolhidos[*]} " == *" $a "* ]] && alvos+=("$a")
  done
fi
if ! "$raiz/ferramentas/asan.sh" "${alvos[@]/#/fuzz_}"; then
  echo "fuzz_host: the build failed"
  echo "0 passed, ${#alvos[@]} failed"
  exit 1
fi

# A hang is an input slower than 10 s; a leak is a finding too.
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ok=0
falha=0
for alvo in "${alvos[@]}"; do
  binario="$construcao/fuzz/fuzz_$alvo"
  # Absolute paths: a target may change its working folder.
  reprodutores="$raiz/host/fuzz/reprodutores/$alvo"
  sementes="$raiz/host/fuzz/sementes/$alvo"
  corpus="$construcao/corpus/$alvo"
  log="$construcao/fuzz_$alvo.log"
  mkdir -p "$reprodutores" "$corpus"
  estado=0
  shopt -s nullglob
  antigos=("$reprodutores"/*)
  shopt -u nullglob
  if [ ${#antigos[@]} -gt 0 ] && ! "$binario" "${antigos[@]}" >"$log.replay" 2>&1; then
    echo "fuzz $alvo: a kept reproducer fails again (log: $log.replay)"
    grep -aE '^(==[0-9]+==ERROR|SUMMARY|.*runtime error|Running: )' "$log.replay" | tail -n 8
    estado=1
  fi
  # -artifact_prefix: a finding lands in the repository, named after its kind and hash.
  nice "$binario" -max_total_time="$segundos" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$reprodutores/" "$corpus" "$sementes" \
    >"$log" 2>&1 || estado=1
  execucoes=$(grep -aoE 'stat::number_of_executed_units: [0-9]+' "$log" | grep -oE '[0-9]+$' |
    tail -1)
  if [ "$estado" -eq 0 ]; then
    ok=$((ok + 1))
    echo "fuzz $alvo: ${execucoes:-0} runs in $segundos s, no finding"
  else
    falha=$((falha + 1))
    echo "fuzz $alvo: FINDING after ${execucoes:-?} runs (log: $log)"
    grep -aE '^(==[0-9]+==ERROR|SUMMARY|.*runtime error|artifact_prefix|ERROR: )' "$log" |
      head -n 8
  fi
done
echo "$ok passed, $falha failed"
[ "$falha" -eq 0 ]
