#!/usr/bin/env bash
# Shortcut press → grid drawn, median of 20 presses, on a throw-away X desktop (see atalho.py),
# then the same under a headless Sway (atalho_wayland.py), checked against the X11 figure of this
# run. Reports only: a missed goal exits 0. A missing program, a run that breaks off or measures
# nothing fails; without the desktop tools it is skipped.
set -uo pipefail
raiz=$(cd "$(dirname "$0")/../.." && pwd)
executavel=${RAVOQT_EXECUTAVEL:-$raiz/build/host/ravoqt}
if [ ! -x "$executavel" ]; then
  echo "atalho: $executavel does not exist (make build)" >&2
  exit 1
fi
saida=$(mktemp)
trap 'rm -f "$saida"' EXIT
RAVOQT_EXECUTAVEL=$executavel AMBIENTE_LIMITE=180 \
  "$raiz/host/tests/linux/ambiente.sh" /usr/bin/python3 "$raiz/ferramentas/bench/atalho.py" \
  2> >(grep -v -E 'dbus-daemon|dbind|SpiRegistry' >&2) | { grep -v SpiRegistry || true; } |
  tee "$saida"
estado=${PIPESTATUS[0]}
[ "$estado" -eq 2 ] && echo "atalho: no Xvfb/openbox; skipped" && exit 0
[ "$estado" -ne 0 ] && exit "$estado"

if ! command -v sway >/dev/null || ! command -v wtype >/dev/null; then
  echo "atalho (Wayland): no sway/wtype; skipped"
  exit 0
fi
x11=$(sed -n 's/^shortcut → grid drawn, [0-9]* rounds: median \([0-9]*\) ms.*/\1/p' "$saida")
RAVOQT_EXECUTAVEL=$executavel RAVOQT_BENCH_X11_MS=$x11 \
  timeout 180 /usr/bin/python3 "$raiz/ferramentas/bench/atalho_wayland.py" \
  2> >(grep -v -E 'dbus-daemon|dbind|SpiRegistry|dconf|^$' >&2) | { grep -v SpiRegistry || true; }
exit "${PIPESTATUS[0]}"
