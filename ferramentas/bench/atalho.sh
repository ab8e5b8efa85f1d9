#!/usr/bin/env bash
# Shortcut press → grid drawn, median of 20 presses, on a throw-away X desktop (see atalho.py),
# then the same under a headless Sway (atalho_wayland.py), checked against the X11 figure of this
# run. Reports only (see comum.sh); a run that measures nothing fails. What the desktops' own
# programs say on the error stream (portals, D-Bus, missing back ends) is shown only then.
NOME=atalho
source "$(dirname "$0")/comum.sh"
saida=$(mktemp)
erros=$(mktemp)
trap 'rm -f "$saida" "$erros"' EXIT
# mostrar_erros STATUS: the error stream of a run that failed, then STATUS.
mostrar_erros() {
  [ "$1" -ne 0 ] && cat "$erros" >&2
  return "$1"
}
no_ambiente 180 /usr/bin/python3 "$raiz/ferramentas/bench/atalho.py" 2>"$erros" |
  { grep -v SpiRegistry || true; } | tee "$saida"
estado=${PIPESTATUS[0]}
mostrar_erros "$estado" || terminar "$estado"

if ! command -v sway >/dev/null || ! command -v wtype >/dev/null; then
  echo "atalho (Wayland): no sway/wtype; skipped"
  exit 0
fi
x11=$(sed -n 's/^shortcut → grid drawn, [0-9]* rounds: median \([0-9]*\) ms.*/\1/p' "$saida")
: >"$erros"
RAVOQT_EXECUTAVEL=$programa RAVOQT_BENCH_X11_MS=$x11 \
  timeout 180 /usr/bin/python3 "$raiz/ferramentas/bench/atalho_wayland.py" 2>"$erros" |
  { grep -v SpiRegistry || true; }
estado=${PIPESTATUS[0]}
mostrar_erros "$estado"
exit "$estado"
