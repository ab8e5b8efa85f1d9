#!/usr/bin/env bash
# Starts the app (make run builds the page and the host first). Arguments go to the program:
# `make run` opens the window; `build/host/ravoqt PASTA` while it runs shows that folder.
# Without a graphical display there is no window to open: the page is then served for a browser,
# where it works with paste and drop only.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
programa="$raiz/build/host/ravoqt"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "ravoQT: starting $programa. With the window open, try: $programa <folder or file.csv>"
  exec "$programa" "$@"
fi
echo "ravoQT: no graphical display (neither DISPLAY nor WAYLAND_DISPLAY), so the window cannot open." >&2
echo "ravoQT: the page is served at http://127.0.0.1:4173 instead (paste and file drop work in a browser)." >&2
cd "$raiz/page" && exec npx vite preview --host 127.0.0.1 --port 4173 --strictPort
