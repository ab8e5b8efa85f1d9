#!/usr/bin/env bash
# Starts the app (make run builds the page and the host first). Arguments go to the program:
# `make run` opens the window; `build/host/ravoqt PASTA` while it runs shows that folder.
# Without a graphical display there is no window to open: the page is then served for a browser,
# where it works with paste and drop only.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
programa="$raiz/build/host/ravoqt"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "ravoQT: a arrancar ($programa). Com a janela aberta, experimente: $programa <pasta ou ficheiro.csv>"
  exec "$programa" "$@"
fi
echo "ravoQT: não há ecrã gráfico (DISPLAY nem WAYLAND_DISPLAY), por isso a janela não abre." >&2
echo "ravoQT: a página fica em http://127.0.0.1:4173 (colar e largar ficheiros funcionam no browser)." >&2
cd "$raiz/page" && exec npx vite preview --host 127.0.0.1 --port 4173 --strictPort
