#!/usr/bin/env bash
# Start-up of the Linux app under a virtual X server: process start → page loaded (goal ≤ 1.2 s)
# and the hand-over of a later start to the running instance (goal ≤ 100 ms). Reports only: it
# exits 0 when a goal is missed, and skips when the program or the desktop tools are missing.
set -uo pipefail
raiz=$(cd "$(dirname "$0")/../.." && pwd)
programa="$raiz/build/host/ravoqt"
if [ ! -x "$programa" ]; then
  echo "arranque: $programa não existe (make host); ignorado"
  exit 0
fi
RAVOQT_EXECUTAVEL="$programa" AMBIENTE_LIMITE=300 \
  "$raiz/host/tests/linux/ambiente.sh" python3 "$raiz/ferramentas/bench/arranque.py" 2>/dev/null
estado=$?
[ "$estado" -eq 2 ] && echo "arranque: sem Xvfb/openbox; ignorado" && exit 0
exit "$estado"
