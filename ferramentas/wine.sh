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
#   - Xvfb with openbox (windows, the tray and hotkeys need an X display and focus), on a display
#     number picked free with -displayfd.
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
for ferramenta in wine wineserver Xvfb openbox setsid; do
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

pid_xvfb=""
pid_openbox=""
pid_comando=""
servidor=0
limpar() {
  trap - EXIT INT TERM HUP
  if [ -n "$pid_comando" ]; then kill -TERM -- "-$pid_comando" 2>/dev/null; fi
  if [ "$servidor" = 1 ]; then wineserver -k 2>/dev/null; wineserver -w 2>/dev/null; fi
  if [ -n "$pid_openbox" ]; then kill -TERM "$pid_openbox" 2>/dev/null; fi
  if [ -n "$pid_xvfb" ]; then kill -TERM "$pid_xvfb" 2>/dev/null; fi
  sleep 0.2
  if [ -n "$pid_comando" ]; then kill -KILL -- "-$pid_comando" 2>/dev/null; fi
  for p in $pid_openbox $pid_xvfb; do kill -KILL "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$temporario"
}
trap limpar EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$temporario/ecra" \
  >"$temporario/xvfb.log" 2>&1 &
pid_xvfb=$!
for _ in $(seq 100); do
  [ -s "$temporario/ecra" ] && break
  kill -0 "$pid_xvfb" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$temporario/ecra" ]; then
  echo "wine.sh: Xvfb did not start" >&2
  cat "$temporario/xvfb.log" >&2
  exit 2
fi
export DISPLAY=":$(tr -d '[:space:]' <"$temporario/ecra")"
openbox --sm-disable >"$temporario/openbox.log" 2>&1 &
pid_openbox=$!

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
