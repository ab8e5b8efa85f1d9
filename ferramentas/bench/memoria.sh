#!/usr/bin/env bash
# Footprint of the Linux app under a virtual X server, over every process of the program (the
# window process, WebKit's web and network processes): PSS and RSS from smaps_rollup, in the
# states of memoria.py, beside a bare WebKitGTK window built here in the same run (the floor).
# Reports only (see comum.sh).
NOME=memoria
source "$(dirname "$0")/comum.sh"
minimo="$raiz/build/bench/webkit-minimo"
mkdir -p "$(dirname "$minimo")"
# shellcheck disable=SC2046 # pkg-config's flags are words
if ! cc -O2 -o "$minimo" "$raiz/ferramentas/bench/webkit_minimo.c" \
  $(pkg-config --cflags --libs gtk+-3.0 webkit2gtk-4.1); then
  echo "memoria: the bare WebKitGTK window does not build" >&2
  exit 1
fi
RAVOQT_WEBKIT_MINIMO="$minimo" \
  no_ambiente 600 python3 "$raiz/ferramentas/bench/memoria.py" 2>/dev/null
terminar $?
