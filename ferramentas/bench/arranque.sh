#!/usr/bin/env bash
# Start-up of the Linux app under a virtual X server: process start → page loaded (goal ≤ 400 ms),
# step by step, beside a bare WebKitGTK window built here in the same run (the floor), and the
# hand-over of a later start to the running instance (goal ≤ 10 ms). Reports only (see comum.sh).
NOME=arranque
source "$(dirname "$0")/comum.sh"
minimo="$raiz/build/bench/webkit-minimo-carga"
mkdir -p "$(dirname "$minimo")"
# shellcheck disable=SC2046 # pkg-config's flags are words
if ! cc -O2 -o "$minimo" "$raiz/ferramentas/bench/webkit_minimo_carga.c" \
  $(pkg-config --cflags --libs gtk+-3.0 webkit2gtk-4.1); then
  echo "arranque: the bare WebKitGTK window does not build" >&2
  exit 1
fi
RAVOQT_WEBKIT_MINIMO="$minimo" \
  no_ambiente 300 python3 "$raiz/ferramentas/bench/arranque.py" 2>/dev/null
terminar $?
