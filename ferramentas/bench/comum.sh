# The preamble the desktop benchmarks share (sourced, not run; ferramentas/medir.sh skips it):
#
#   NOME=copia
#   source "$(dirname "$0")/comum.sh"
#   no_ambiente 600 python3 "$raiz/ferramentas/bench/copia.py" 2>/dev/null
#   terminar $?
#
# It sets raiz (the repository) and programa (RAVOQT_EXECUTAVEL, else the development build's
# launcher), and fails the benchmark when that program does not exist. A benchmark only
# reports: a missed goal exits 0, a run that breaks off fails, and one without the desktop tools
# is skipped.
set -uo pipefail
raiz=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
programa=${RAVOQT_EXECUTAVEL:-$raiz/build/host/ravoqt}
if [ ! -x "$programa" ]; then
  echo "$NOME: $programa does not exist (make build)" >&2
  exit 1
fi

# no_ambiente LIMIT COMMAND...: COMMAND on a throw-away X desktop (host/tests/linux/ambiente.sh)
# for at most LIMIT seconds, with the program in RAVOQT_EXECUTAVEL; answers COMMAND's status, 2
# when the desktop could not be set up.
no_ambiente() {
  local limite=$1
  shift
  RAVOQT_EXECUTAVEL="$programa" AMBIENTE_LIMITE=$limite "$raiz/host/tests/linux/ambiente.sh" "$@"
}

# terminar STATUS: ends the benchmark with no_ambiente's status, a desktop missing skipping it.
terminar() {
  if [ "$1" -eq 2 ]; then
    echo "$NOME: no Xvfb/openbox; skipped"
    exit 0
  fi
  exit "$1"
}
