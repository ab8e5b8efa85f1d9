#!/usr/bin/env bash
# Shortcut press → grid drawn, median of 20 presses, on a throw-away X desktop (see atalho.py).
# Reports only: a missed goal exits 0. A missing program, a run that breaks off or measures
# nothing fails; without the desktop tools it is skipped.
set -uo pipefail
raiz=$(cd "$(dirname "$0")/../.." && pwd)
executavel=${RAVOQT_EXECUTAVEL:-$raiz/build/host/ravoqt}
if [ ! -x "$executavel" ]; then
  echo "atalho: $executavel does not exist (make build)" >&2
  exit 1
fi
RAVOQT_EXECUTAVEL=$executavel AMBIENTE_LIMITE=180 \
  "$raiz/host/tests/linux/ambiente.sh" /usr/bin/python3 "$raiz/ferramentas/bench/atalho.py" \
  2> >(grep -v -E 'dbus-daemon|dbind|SpiRegistry' >&2) | { grep -v SpiRegistry || true; }
estado=${PIPESTATUS[0]}
[ "$estado" -eq 2 ] && echo "atalho: no Xvfb/openbox; skipped" && exit 0
exit "$estado"
