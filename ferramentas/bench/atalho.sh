#!/usr/bin/env bash
# Shortcut press → grid drawn, median of 20 presses, on a throw-away X desktop (see atalho.py),
# then the same under a headless Sway (atalho_wayland.py), checked against the X11 figure of this
# run. Reports only (see comum.sh); a run that measures nothing fails.
NOME=atalho
source "$(dirname "$0")/comum.sh"
saida=$(mktemp)
trap 'rm -f "$saida"' EXIT
no_ambiente 180 /usr/bin/python3 "$raiz/ferramentas/bench/atalho.py" \
  2> >(grep -v -E 'dbus-daemon|dbind|SpiRegistry' >&2) | { grep -v SpiRegistry || true; } |
  tee "$saida"
estado=${PIPESTATUS[0]}
[ "$estado" -ne 0 ] && terminar "$estado"

if ! command -v sway >/dev/null || ! command -v wtype >/dev/null; then
  echo "atalho (Wayland): no sway/wtype; skipped"
  exit 0
fi
x11=$(sed -n 's/^shortcut → grid drawn, [0-9]* rounds: median \([0-9]*\) ms.*/\1/p' "$saida")
RAVOQT_EXECUTAVEL=$programa RAVOQT_BENCH_X11_MS=$x11 \
  timeout 180 /usr/bin/python3 "$raiz/ferramentas/bench/atalho_wayland.py" \
  2> >(grep -v -E 'dbus-daemon|dbind|SpiRegistry|dconf|^$' >&2) | { grep -v SpiRegistry || true; }
exit "${PIPESTATUS[0]}"
