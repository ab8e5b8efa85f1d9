#!/usr/bin/env bash
# clang-tidy over the portable host sources, with the compile commands of the build.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t fontes < <(git ls-files -co --exclude-standard 'host/src/*.cpp' | grep -v '/plataforma/')
[ ${#fontes[@]} -eq 0 ] && exit 0
printf '%s\n' "${fontes[@]}" | xargs -P 2 -n 4 clang-tidy -p build/host --quiet --warnings-as-errors='*'
