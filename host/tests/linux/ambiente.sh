#!/usr/bin/env bash
# A throw-away desktop for the Linux end-to-end tests and benchmarks.
#
#   host/tests/linux/ambiente.sh COMMAND [ARG...]
#
# Runs COMMAND inside:
#   - Xvfb and openbox (ferramentas/ecra_virtual.sh), the display exported as DISPLAY;
#   - a private D-Bus session bus (dbus-run-session), for the tray and GTK;
#   - a temporary HOME with its own XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME,
#     XDG_STATE_HOME (with the log folder ravoQT/ in it) and XDG_RUNTIME_DIR (mode 0700), so the
#     program's single-instance socket, local storage and log never touch the real user's.
# It also exports AMBIENTE_RAIZ (the temporary folder, removed at the end) and LANG=C.UTF-8
# unless the caller set one.
#
# Whatever way COMMAND ends (exit, failure, timeout, signal), everything started here and every
# process COMMAND left behind in its process group is stopped, and Xvfb never outlives this
# script, even if this script itself is killed with SIGKILL.
#
# Knobs: AMBIENTE_LIMITE (seconds, default 100) bounds COMMAND's run time; AMBIENTE_MANTER=1 keeps
# the temporary folder for a post-mortem. Exit status: COMMAND's, 124 on timeout, 2 when the
# desktop could not be set up.
set -uo pipefail

if [ $# -eq 0 ]; then
  echo "usage: $0 COMMAND [ARG...]" >&2
  exit 2
fi
for ferramenta in Xvfb openbox dbus-run-session setsid xprop; do
  if ! command -v "$ferramenta" >/dev/null; then
    echo "ambiente: $ferramenta is missing (ferramentas/preparar.sh installs it)" >&2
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

# shellcheck source=../../../ferramentas/ecra_virtual.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../../ferramentas/ecra_virtual.sh"
pid_comando=""
# Whether a process of COMMAND's group is still running (zombies do not count).
grupo_vivo() {
  ps -e -o pgid=,stat= | awk -v g="$pid_comando" '$1 == g && $2 !~ /^Z/ { vivo = 1 } END { exit !vivo }'
}
limpar() {
  trap - EXIT INT TERM HUP
  if [ -n "$pid_comando" ]; then
    kill -TERM -- "-$pid_comando" 2>/dev/null
    # What is left of it ends while its display is still up (for at most a second): an X client
    # that finds the display gone as it ends prints Xlib's fatal I/O error where our output goes
    # (the accessibility bus's launcher, started through D-Bus, clears its property on the root
    # window when it ends).
    for _ in $(seq 20); do
      grupo_vivo || break
      sleep 0.05
    done
  fi
  ecra_parar
  sleep 0.2
  if [ -n "$pid_comando" ]; then kill -KILL -- "-$pid_comando" 2>/dev/null; fi
  ecra_matar
  wait 2>/dev/null
  if [ "${AMBIENTE_MANTER:-0}" = 1 ]; then
    echo "ambiente: folder kept at $raiz" >&2
  else
    rm -rf "$raiz"
  fi
}
trap limpar EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

ecra_arrancar "$raiz" ambiente || exit 2

# COMMAND leads a process group of its own, so that whatever it leaves behind can be stopped.
setsid timeout --kill-after=5 "${AMBIENTE_LIMITE:-100}" dbus-run-session -- "$@" &
pid_comando=$!
wait "$pid_comando"
estado=$?
exit "$estado"
