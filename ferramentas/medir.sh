#!/usr/bin/env bash
# Runs every benchmark and prints its report: page benchmarks (page/bench/*.bench.ts,
# run with tsx), host benchmarks (build/host/bench_*), and desktop ones (ferramentas/bench/*.sh).
set -uo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
cd "$raiz"
falhas=0
shopt -s nullglob
for b in page/bench/*.bench.ts; do
  echo "== $b"
  (cd page && npx tsx "${b#page/}") || falhas=$((falhas + 1))
done
for b in build/host/bench_*; do
  [ -x "$b" ] || continue
  echo "== $b"
  "$b" || falhas=$((falhas + 1))
done
for b in ferramentas/bench/*.sh; do
  echo "== $b"
  bash "$b" || falhas=$((falhas + 1))
done
[ "$falhas" -eq 0 ]
