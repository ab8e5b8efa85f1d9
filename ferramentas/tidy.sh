#!/usr/bin/env bash
# clang-tidy over the host sources, platform folders included, with the compile commands of the
# build: every host/src file the build compiles (a platform folder for another system is checked
# by that system's build).
set -euo pipefail
cd "$(dirname "$0")/.."
comandos=build/host/compile_commands.json
mapfile -t fontes < <(git ls-files -co --exclude-standard 'host/src/*.cpp' |
  while read -r f; do grep -qF "/$f\"" "$comandos" && echo "$f"; done)
[ ${#fontes[@]} -eq 0 ] && exit 0
printf '%s\n' "${fontes[@]}" | xargs -P 2 -n 4 clang-tidy -p build/host --quiet --warnings-as-errors='*'
