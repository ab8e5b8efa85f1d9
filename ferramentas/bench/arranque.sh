#!/usr/bin/env bash
# Start-up of the Linux app under a virtual X server: process start → page loaded (goal ≤ 400 ms)
# and the hand-over of a later start to the running instance (goal ≤ 10 ms). Reports only (see
# comum.sh).
NOME=arranque
source "$(dirname "$0")/comum.sh"
no_ambiente 300 python3 "$raiz/ferramentas/bench/arranque.py" 2>/dev/null
terminar $?
