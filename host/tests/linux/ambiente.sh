#!/usr/bin/env bash
# A throw-away desktop for the Linux end-to-end tests and benchmarks.
#
#   host/tests/linux/ambiente.sh COMMAND [ARG...]
#
# Runs COMMAND inside:
#   - Xvfb, a virtual X server (1280x800x24; the display number is picked free with -displayfd,
#     so several of these can run at once), exported as DISPLAY;
#   - openbox, a small window manager (so windows get frames, focus and a close button);
#   - a private D-Bus session bus (dbus-run-session), for the tray and GTK;
#   - a temporary HOME with its own XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME,
#     XDG_STATE_HOME (with the log folder ravoQT/ in it) and XDG_RUNTIME_DIR (mode 0700), so the
#     program's single-instance socket, local storage and log never touch the real user's.
# It also exports AMBIENTE_RAIZ (the temporary folder, removed at the end) and LANG=C.UTF-8
# unless the caller set one.
#
# Whatever way COMMAND ends (exit, failure, timeout, signal), everything started here and every
# process COMMAND left behind in its process group is stopped, and Xvfb never outlives this
# script: a watcher stops it even if this script itself is killed with SIGKILL.
#
# Knobs: AMBIENTE_LIMITE (seconds, default 100) bounds COMMAND's run time; AMBIENTE_MANTER=1 keeps
# the temporary folder for a post-mortem. Exit status: COMMAND's, 124 on timeout, 2 when the
# desktop could not be set up.
set -uo pipefail

if [ $# -eq 0 ]; then
  echo "uso: $0 COMANDO [ARGUMENTO...]" >&2
  exit 2
fi
for ferramenta in Xvfb openbox dbus-run-session setsid xprop; do
  if ! command -v "$ferramenta" >/dev/null; then
    echo "ambiente: falta $ferramenta (ferramentas/preparar.sh instala-o)" >&2
    exit 2
  fi
done

raiz=$(mktemp -d "${TMPDIR:-/tmp}/ravoqt-ambiente.XXXXXX") || exit 2
export AMBIENTE_RAIZ=$raiz
export HOME=$raiz/casa
export XDG_CONFIG_HOME=$raiz/casa/.config
export XDG_DATA_HOME=$raiz/casa/.local/share
export XDG_CACHE_HOME=$raiz/casa/.cache
export XDG_STATE_HOME=$raiz/casa/.local/state
export XDG_RUNTIME_DIR=$raiz/execucao
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME/ravoQT" \
  "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export LANG=${LANG:-C.UTF-8}
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY DESKTOP_STARTUP_ID
# No accessibility bus in this desktop: GTK would otherwise wait for one.
export NO_AT_BRIDGE=1

pid_xvfb=""
pid_openbox=""
pid_comando=""
pid_vigia=""
limpar() {
  trap - EXIT INT TERM HUP
  if [ -n "$pid_comando" ]; then kill -TERM -- "-$pid_comando" 2>/dev/null; fi
  if [ -n "$pid_openbox" ]; then kill -TERM "$pid_openbox" 2>/dev/null; fi
  if [ -n "$pid_xvfb" ]; then kill -TERM "$pid_xvfb" 2>/dev/null; fi
  sleep 0.2
  if [ -n "$pid_comando" ]; then kill -KILL -- "-$pid_comando" 2>/dev/null; fi
  for p in $pid_openbox $pid_xvfb; do kill -KILL "$p" 2>/dev/null; done
  if [ -n "$pid_vigia" ]; then kill -TERM "$pid_vigia" 2>/dev/null; fi
  wait 2>/dev/null
  if [ "${AMBIENTE_MANTER:-0}" = 1 ]; then
    echo "ambiente: pasta mantida em $raiz" >&2
  else
    rm -rf "$raiz"
  fi
}
trap limpar EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# Xvfb writes its display number to fd 3 once it accepts connections.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$raiz/ecra" \
  >"$raiz/xvfb.log" 2>&1 &
pid_xvfb=$!
for _ in $(seq 100); do
  [ -s "$raiz/ecra" ] && break
  kill -0 "$pid_xvfb" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$raiz/ecra" ]; then
  echo "ambiente: o Xvfb não arrancou" >&2
  cat "$raiz/xvfb.log" >&2
  exit 2
fi
export DISPLAY=":$(tr -d '[:space:]' <"$raiz/ecra")"

# The watcher: if this script disappears (even by SIGKILL), stop what it started.
(
  trap '' INT HUP
  pai=$$
  while kill -0 "$pai" 2>/dev/null; do sleep 1; done
  kill -KILL "$pid_xvfb" 2>/dev/null
  pkill -KILL -P "$pid_xvfb" 2>/dev/null
) </dev/null >/dev/null 2>&1 &
pid_vigia=$!

openbox --sm-disable >"$raiz/openbox.log" 2>&1 &
pid_openbox=$!
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done

# COMMAND leads a process group of its own, so that whatever it leaves behind can be stopped.
setsid timeout --kill-after=5 "${AMBIENTE_LIMITE:-100}" dbus-run-session -- "$@" &
pid_comando=$!
wait "$pid_comando"
estado=$?
exit "$estado"
