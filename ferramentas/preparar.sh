#!/usr/bin/env bash
# Installs what this machine lacks for building, running and testing: the
# Debian packages listed in pacotes-debian.txt and the page's npm packages.
# Quiet and quick when everything is already there.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)

mapfile -t pacotes < <(grep -v -E '^\s*(#|$)' "$raiz/ferramentas/pacotes-debian.txt")
em_falta=()
for p in "${pacotes[@]}"; do
  # nodejs and npm may come from outside Debian; a working command is enough.
  case "$p" in
    nodejs) command -v node >/dev/null && continue ;;
    npm) command -v npm >/dev/null && continue ;;
  esac
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || em_falta+=("$p")
done

if ((${#em_falta[@]})); then
  echo "preparar: a instalar pacotes Debian: ${em_falta[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null; then sudo="sudo"; else
      echo "preparar: faltam pacotes e não há permissão para os instalar." >&2
      echo "preparar: instale-os com: apt-get install ${em_falta[*]}" >&2
      exit 1
    fi
  fi
  export DEBIAN_FRONTEND=noninteractive
  if ! { $sudo apt-get update -qq && $sudo apt-get install -y -qq "${em_falta[@]}"; } >/tmp/ravoqt-apt.log 2>&1; then
    echo "preparar: a instalação falhou (ver /tmp/ravoqt-apt.log). Pacotes em falta: ${em_falta[*]}" >&2
    tail -20 /tmp/ravoqt-apt.log >&2
    exit 1
  fi
fi

# npm packages, pinned by package-lock.json; reinstalled only when the lock changes.
cd "$raiz/page"
marca=node_modules/.ravoqt-lock
if [ ! -f "$marca" ] || ! cmp -s package-lock.json "$marca"; then
  echo "preparar: npm ci"
  npm ci --no-audit --no-fund --loglevel=error
  cp package-lock.json "$marca"
fi
