#!/usr/bin/env bash
# Footprint of the Linux app under a virtual X server, over every process of the program (the
# window process, WebKit's web and network processes): PSS and RSS from smaps_rollup, in the
# states of memoria.py, beside a bare WebKitGTK window built here in the same run (the floor).
# Reports only: a missed goal exits 0; a missing program or a run that breaks off fails; without
# the desktop tools it is skipped.
set -uo pipefail
raiz=$(cd "$(dirname "$0")/../.." && pwd)
programa=${RAVOQT_EXECUTAVEL:-$raiz/build/host/ravoqt}
if [ ! -x "$programa" ]; then
  echo "memoria: $programa does not exist (make build)" >&2
  exit 1
fi
minimo="$raiz/build/bench/webkit-minimo"
mkdir -p "$(dirname "$minimo")"
# shellcheck disable=SC2046 # pkg-config's flags are words
if ! cc -O2 -o "$minimo" "$raiz/ferramentas/bench/webkit_minimo.c" \
  $(pkg-config --cflags --libs gtk+-3.0 webkit2gtk-4.1); then
  echo "memoria: the bare WebKitGTK window does not build" >&2
  exit 1
fi
RAVOQT_EXECUTAVEL="$programa" RAVOQT_WEBKIT_MINIMO="$minimo" AMBIENTE_LIMITE=600 \
  "$raiz/host/tests/linux/ambiente.sh" python3 "$raiz/ferramentas/bench/memoria.py" 2>/dev/null
estado=$?
[ "$estado" -eq 2 ] && echo "memoria: no Xvfb/openbox; skipped" && exit 0
exit "$estado"
