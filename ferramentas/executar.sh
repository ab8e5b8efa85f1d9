#!/usr/bin/env bash
# Starts the app. Until the desktop window lands, the page is served for a browser.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
"$raiz/build/host/ravoqt" --version || true
echo "ravoQT: página em http://127.0.0.1:4173"
cd "$raiz/page" && exec npx vite preview --host 127.0.0.1 --port 4173 --strictPort
