#!/usr/bin/env bash
# Installs what this machine lacks: the Debian packages of pacotes-debian.txt and the page's
# npm packages. The arguments name the Debian sets beside `run`, which is always installed:
# `windows` (the cross-build), `release` (signing) or `test` (every set: the suites, linters,
# benchmarks and the Windows build; the default), e.g. `preparar.sh run windows`.
# Quiet and quick when everything is already there.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
[ $# -eq 0 ] && set -- test
conjuntos=" run $* "

# The packages of the sets asked for; `test` takes them all. A set the file does not have is an
# error, so that a typo does not quietly install less.
lista() {
  awk -v conjuntos="$conjuntos" '
    BEGIN { todos = index(conjuntos, " test ") > 0 }
    /^#[[:space:]]*\[[a-z]+\][[:space:]]*$/ {
      atual = $0; gsub(/[^a-z]/, "", atual); existe[atual] = 1; nomes = nomes " " atual; next
    }
    /^[[:space:]]*(#|$)/ { next }
    atual == "" { print "preparar: package " $1 " before any set marker" > "/dev/stderr"; exit 1 }
    todos || index(conjuntos, " " atual " ") { print $1, $2 }
    END {
      n = split(conjuntos, pedidos, " ")
      for (i = 1; i <= n; i++) if (!(pedidos[i] in existe)) {
        print "preparar: unknown package set " pedidos[i] " (sets:" nomes ")" > "/dev/stderr"
        exit 2
      }
    }
  ' "$raiz/ferramentas/pacotes-debian.txt"
}
escolhidos=$(lista)
# A package marked "no-recommends" is installed without its recommended packages (a compositor
# that would otherwise bring a whole desktop with it).
declare -A sem_recomendados=()
pacotes=()
while read -r nome marca; do
  [ -n "$nome" ] || continue
  pacotes+=("$nome")
  if [ "$marca" = "no-recommends" ]; then sem_recomendados[$nome]=1; fi
done <<<"$escolhidos"
# One query for all of them: the packages dpkg knows as installed.
declare -A instalado=()
while read -r nome estado; do
  [ "$estado" = "install ok installed" ] && instalado[${nome%%:*}]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${pacotes[@]}" 2>/dev/null)
em_falta=()
for p in "${pacotes[@]}"; do
  [ -n "$p" ] || continue
  # nodejs and npm may come from outside Debian; a working command is enough.
  case "$p" in
    nodejs) command -v node >/dev/null && continue ;;
    npm) command -v npm >/dev/null && continue ;;
  esac
  [ -n "${instalado[$p]:-}" ] || em_falta+=("$p")
done

if ((${#em_falta[@]})); then
  echo "preparar: installing Debian packages (sets:${conjuntos% }): ${em_falta[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null; then sudo="sudo"; else
      echo "preparar: packages are missing and there is no permission to install them." >&2
      echo "preparar: install them with: apt-get install ${em_falta[*]}" >&2
      exit 1
    fi
  fi
  export DEBIAN_FRONTEND=noninteractive
  com=()
  sem=()
  for p in "${em_falta[@]}"; do
    if [ -n "${sem_recomendados[$p]:-}" ]; then sem+=("$p"); else com+=("$p"); fi
  done
  instalar() {
    $sudo apt-get update -qq
    if ((${#com[@]})); then $sudo apt-get install -y -qq "${com[@]}"; fi
    if ((${#sem[@]})); then $sudo apt-get install -y -qq --no-install-recommends "${sem[@]}"; fi
  }
  if ! instalar >/tmp/ravoqt-apt.log 2>&1; then
    echo "preparar: the install failed (see /tmp/ravoqt-apt.log). Missing packages: ${em_falta[*]}" >&2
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
