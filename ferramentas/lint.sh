#!/usr/bin/env bash
# The lint suite: clang-format, clang-tidy, tsc, eslint and prettier, each one check.
# Used by `make lint` and by testar.sh. Logs go to the folder given (default build/lint);
# the last line is "lint: N passed, M failed", and the exit status fails when one check does.
set -uo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
cd "$raiz"
saida=${1:-$raiz/build/lint}
mkdir -p "$saida"

ok=0
falha=0
verificar() { # name command...
  local nome=$1
  shift
  if "$@" >"$saida/lint-$nome.log" 2>&1; then
    ok=$((ok + 1))
    echo "lint $nome: ok"
  else
    falha=$((falha + 1))
    echo "lint $nome: FAILED (log: $saida/lint-$nome.log)"
    tail -n 30 "$saida/lint-$nome.log"
  fi
}

mapfile -t fontes < <(git ls-files -co --exclude-standard 'host/*.cpp' 'host/*.hpp' 'host/*.h')
verificar clang-format clang-format --dry-run -Werror "${fontes[@]}"
verificar clang-tidy bash ferramentas/tidy.sh
verificar tsc bash -c 'cd page && npx tsc -p . --noEmit'
verificar eslint bash -c 'cd page && npx eslint .'
verificar prettier bash -c 'cd page && npx prettier --check .'

echo "lint: $ok passed, $falha failed"
[ "$falha" -eq 0 ]
