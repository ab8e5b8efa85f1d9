#!/usr/bin/env bash
# Copy-all of a 20 000-row listing in the real Linux app (WebKitGTK) under a virtual X server:
# Ctrl+C → the table on the X clipboard (goal ≤ 200 ms; see copia.py). Reports only (see
# comum.sh).
NOME=copia
source "$(dirname "$0")/comum.sh"
no_ambiente 600 python3 "$raiz/ferramentas/bench/copia.py" 2>/dev/null
terminar $?
