# A virtual X display with a window manager, for the scripts that run programs on a desktop of
# their own (host/tests/linux/ambiente.sh, ferramentas/wine.sh). Sourced, not run:
#
#   source ferramentas/ecra_virtual.sh
#   ecra_arrancar FOLDER NAME || exit 2   # Xvfb and openbox; exports DISPLAY
#   ...
#   ecra_parar                            # in the caller's clean-up, after its own TERMs
#   sleep 0.2
#   ecra_matar                            # after its own KILLs
#
# Xvfb runs at 1280x800x24 on a display number it picks free itself (-displayfd), so several
# of these desktops can run at once; its and openbox's logs go to FOLDER. openbox gives windows
# frames, focus and a close button; ecra_arrancar returns once it manages the screen. A watcher
# stops Xvfb if the sourcing script disappears, even by SIGKILL. NAME prefixes the messages.
# Needs Xvfb, openbox and xprop.

ecra_pid_xvfb=""
ecra_pid_openbox=""
ecra_pid_vigia=""

ecra_arrancar() {
  local pasta=$1 nome=$2
  # Xvfb writes its display number to fd 3 once it accepts connections.
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$pasta/ecra" \
    >"$pasta/xvfb.log" 2>&1 &
  ecra_pid_xvfb=$!
  for _ in $(seq 100); do
    [ -s "$pasta/ecra" ] && break
    kill -0 "$ecra_pid_xvfb" 2>/dev/null || break
    sleep 0.1
  done
  if [ ! -s "$pasta/ecra" ]; then
    echo "$nome: Xvfb did not start" >&2
    cat "$pasta/xvfb.log" >&2
    return 1
  fi
  export DISPLAY=":$(tr -d '[:space:]' <"$pasta/ecra")"

  local pai=$$ xvfb=$ecra_pid_xvfb
  (
    trap '' INT HUP
    while kill -0 "$pai" 2>/dev/null; do sleep 1; done
    kill -KILL "$xvfb" 2>/dev/null
    pkill -KILL -P "$xvfb" 2>/dev/null
  ) </dev/null >/dev/null 2>&1 &
  ecra_pid_vigia=$!

  openbox --sm-disable >"$pasta/openbox.log" 2>&1 &
  ecra_pid_openbox=$!
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
}

# Asks openbox and Xvfb to stop.
ecra_parar() {
  if [ -n "$ecra_pid_openbox" ]; then kill -TERM "$ecra_pid_openbox" 2>/dev/null; fi
  if [ -n "$ecra_pid_xvfb" ]; then kill -TERM "$ecra_pid_xvfb" 2>/dev/null; fi
}

# Stops them for good, and the watcher with them.
ecra_matar() {
  local p
  for p in $ecra_pid_openbox $ecra_pid_xvfb; do kill -KILL "$p" 2>/dev/null; done
  if [ -n "$ecra_pid_vigia" ]; then kill -TERM "$ecra_pid_vigia" 2>/dev/null; fi
}
