#!/usr/bin/env bash
# Shortcut press → grid drawn, median of 20 presses, on a throw-away X desktop (see atalho.py).
set -uo pipefail
raiz=$(cd "$(dirname "$0")/../.." && pwd)
executavel=${RAVOQT_EXECUTAVEL:-$raiz/build/host/ravoqt}
if [ ! -x "$executavel" ]; then
  echo "atalho: falta $executavel (make build)"
  exit 0
fi
RAVOQT_EXECUTAVEL=$executavel AMBIENTE_LIMITE=180 \
  "$raiz/host/tests/linux/ambiente.sh" /usr/bin/python3 "$raiz/ferramentas/bench/atalho.py" \
  2> >(grep -v -E 'dbus-daemon|dbind|SpiRegistry' >&2) | grep -v SpiRegistry
exit 0
