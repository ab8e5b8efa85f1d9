#!/usr/bin/env bash
# A Wine session for the Windows tests.
#
#   ferramentas/wine.sh BUILD_FOLDER COMMAND [ARG...]
#
# Runs COMMAND (ctest, or one test program through wine) with:
#   - the Wine prefix BUILD_FOLDER/wine (64-bit), created on first use (about 10 s, 700 MB) and
#     updated with `wineboot -i` otherwise; WINEPREFIX, WINEDEBUG=-all and
#     WINEDLLOVERRIDES="mscoree,mshtml=" (no Mono or Gecko installers) are exported;
#   - a persistent wineserver for that prefix, started before and stopped after (without it every
#     wine call costs seconds, or hangs on the pipe it inherits);
#   - Xvfb with openbox (ferramentas/ecra_virtual.sh: windows, the tray and hotkeys need an X
#     display and focus).
# Whatever way COMMAND ends, the wineserver, Xvfb, openbox and COMMAND's process group are
# stopped. WINE_LIMITE (seconds, default 1200) bounds COMMAND. Exit status: COMMAND's, 124 on
# timeout, 2 when Wine or the display could not be set up.
set -uo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 BUILD_FOLDER COMMAND [ARG...]" >&2
  exit 2
fi
pasta=$(cd "$1" && pwd) || exit 2
shift
for ferramenta in wine wineserver Xvfb openbox xprop setsid; do
  if ! command -v "$ferramenta" >/dev/null; then
    echo "wine.sh: $ferramenta is missing (ferramentas/preparar.sh installs it)" >&2
    exit 2
  fi
done

export WINEPREFIX=$pasta/wine
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset WAYLAND_DISPLAY
temporario=$(mktemp -d "${TMPDIR:-/tmp}/ravoqt-wine.XXXXXX") || exit 2

# shellcheck source=ecra_virtual.sh
source "$(dirname "${BASH_SOURCE[0]}")/ecra_virtual.sh"
pid_comando=""
servidor=0
limpar() {
  trap - EXIT INT TERM HUP
  if [ -n "$pid_comando" ]; then kill -TERM -- "-$pid_comando" 2>/dev/null; fi
  if [ "$servidor" = 1 ]; then wineserver -k 2>/dev/null; wineserver -w 2>/dev/null; fi
  ecra_parar
  sleep 0.2
  if [ -n "$pid_comando" ]; then kill -KILL -- "-$pid_comando" 2>/dev/null; fi
  ecra_matar
  wait 2>/dev/null
  rm -rf "$temporario"
}
trap limpar EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

ecra_arrancar "$temporario" wine.sh || exit 2

inicio=$(date +%s)
mkdir -p "$WINEPREFIX"
servidor=1
if ! wineserver -p; then
  echo "wine.sh: wineserver did not start" >&2
  exit 2
fi
if ! wine wineboot -i >"$temporario/wineboot.log" 2>&1; then
  echo "wine.sh: wineboot failed for $WINEPREFIX" >&2
  tail -20 "$temporario/wineboot.log" >&2
  exit 2
fi
echo "wine.sh: prefix $WINEPREFIX ready in $(($(date +%s) - inicio)) s" >&2

setsid timeout --kill-after=5 "${WINE_LIMITE:-1200}" "$@" &
pid_comando=$!
wait "$pid_comando"
exit $?
