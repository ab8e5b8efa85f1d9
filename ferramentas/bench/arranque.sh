#!/usr/bin/env bash
# Start-up of the Linux app under a virtual X server: process start → page loaded (goal ≤ 400 ms)
# and the hand-over of a later start to the running instance (goal ≤ 10 ms). Reports only: it
# exits 0 when a goal is missed and skips when the desktop tools are missing; a missing program
# or a run that breaks fails.
set -uo pipefail
raiz=$(cd "$(dirname "$0")/../.." && pwd)
programa="$raiz/build/host/ravoqt"
if [ ! -x "$programa" ]; then
  echo "arranque: $programa does not exist (make build)" >&2
  exit 1
fi
RAVOQT_EXECUTAVEL="$programa" AMBIENTE_LIMITE=300 \
  "$raiz/host/tests/linux/ambiente.sh" python3 "$raiz/ferramentas/bench/arranque.py" 2>/dev/null
estado=$?
[ "$estado" -eq 2 ] && echo "arranque: no Xvfb/openbox; skipped" && exit 0
exit "$estado"
