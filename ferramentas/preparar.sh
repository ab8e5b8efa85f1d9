#!/usr/bin/env bash
# Installs what this machine lacks: the Debian packages of pacotes-debian.txt and the page's
# npm packages. The argument picks the Debian set: `run` (building and running the app) or
# `test` (that plus the suites, linters, benchmarks and the Windows build; the default).
# Quiet and quick when everything is already there.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
conjunto=${1:-test}
case "$conjunto" in
  run | test) ;;
  *)
    echo "preparar: unknown package set '$conjunto' (run or test)" >&2
    exit 2
    ;;
esac

# The packages of the sets asked for: run always, test only for `test`.
lista() {
  awk -v conjunto="$conjunto" '
    /^#[[:space:]]*\[run\][[:space:]]*$/ { atual = "run"; next }
    /^#[[:space:]]*\[test\][[:space:]]*$/ { atual = "test"; next }
    /^[[:space:]]*(#|$)/ { next }
    atual == "" { print "preparar: package " $1 " before any [run] or [test] marker" > "/dev/stderr"; exit 1 }
    atual == "run" || conjunto == "test" { print $1 }
  ' "$raiz/ferramentas/pacotes-debian.txt"
}
escolhidos=$(lista)
mapfile -t pacotes <<<"$escolhidos"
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
  echo "preparar: installing Debian packages ($conjunto set): ${em_falta[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null; then sudo="sudo"; else
      echo "preparar: packages are missing and there is no permission to install them." >&2
      echo "preparar: install them with: apt-get install ${em_falta[*]}" >&2
      exit 1
    fi
  fi
  export DEBIAN_FRONTEND=noninteractive
  if ! { $sudo apt-get update -qq && $sudo apt-get install -y -qq "${em_falta[@]}"; } >/tmp/ravoqt-apt.log 2>&1; then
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
