#!/usr/bin/env bash
# Copy-all of a 20 000-row listing in the real Linux app (WebKitGTK) under a virtual X server:
# Ctrl+C → the table on the X clipboard (goal ≤ 200 ms; see copia.py). Reports only: a missed
# goal exits 0; a missing program or a run that breaks off fails; without the desktop tools it
# is skipped.
set -uo pipefail
raiz=$(cd "$(dirname "$0")/../.." && pwd)
programa=${RAVOQT_EXECUTAVEL:-$raiz/build/host/ravoqt}
if [ ! -x "$programa" ]; then
  echo "copia: $programa does not exist (make build)" >&2
  exit 1
fi
RAVOQT_EXECUTAVEL="$programa" AMBIENTE_LIMITE=600 \
  "$raiz/host/tests/linux/ambiente.sh" python3 "$raiz/ferramentas/bench/copia.py" 2>/dev/null
estado=$?
[ "$estado" -eq 2 ] && echo "copia: no Xvfb/openbox; skipped" && exit 0
exit "$estado"
