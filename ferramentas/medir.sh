#!/usr/bin/env bash
# Runs every benchmark and prints its report: page benchmarks (page/bench/*.bench.ts,
# run with tsx), host benchmarks (build/host/bench_*), and desktop ones (ferramentas/bench/*.sh).
# A missed goal is only reported; a benchmark that cannot run fails the whole run.
set -uo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
cd "$raiz"
falhas=()
shopt -s nullglob
# The machine's load beside every benchmark: times are only comparable within one run.
carga() { echo "   load: $(uptime)"; }
for b in page/bench/*.bench.ts; do
  echo "== $b"
  carga
  (cd page && npx tsx "${b#page/}") || falhas+=("$b")
done
for b in build/host/bench_*; do
  [ -x "$b" ] || continue
  echo "== $b"
  carga
  "$b" || falhas+=("$b")
done
for b in ferramentas/bench/*.sh; do
  # The desktop benchmarks' shared preamble, which they source.
  [ "$b" = ferramentas/bench/comum.sh ] && continue
  echo "== $b"
  carga
  bash "$b" || falhas+=("$b")
done
if ((${#falhas[@]})); then
  echo "bench: ${#falhas[@]} could not run: ${falhas[*]}"
  exit 1
fi
