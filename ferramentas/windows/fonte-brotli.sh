#!/usr/bin/env bash
# Brotli's source from Debian's own source package, for the Windows cross-build (Debian ships the
# library for Linux only). Unpacked once into a cache folder of the build:
#
#   fonte-brotli.sh <cache folder>      -> <cache folder>/brotli (the unpacked source tree)
#
# `apt-get source` needs a deb-src entry for the suite the machine uses; when there is none, one
# is added (same mirrors and suites as the binary entries, in
# /etc/apt/sources.list.d/ravoqt-fontes.*) and `apt-get update` runs, both said on the terminal.
set -euo pipefail
cache=${1:?usage: fonte-brotli.sh <cache folder>}
destino="$cache/brotli"
[ -f "$destino/c/include/brotli/decode.h" ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && command -v sudo >/dev/null && sudo="sudo"

tem_deb_src() {
  grep -rqsE '^(deb-src|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/
}
if ! tem_deb_src; then
  echo "fonte-brotli: adding a deb-src entry for Debian's source packages (ravoqt-fontes in" \
    "/etc/apt/sources.list.d/) and running apt-get update"
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed -E 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
      $sudo tee /etc/apt/sources.list.d/ravoqt-fontes.sources >/dev/null
  elif [ -f /etc/apt/sources.list ]; then
    grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
      $sudo tee /etc/apt/sources.list.d/ravoqt-fontes.list >/dev/null
  else
    echo "fonte-brotli: no apt sources found to derive a deb-src entry from" >&2
    exit 1
  fi
  $sudo apt-get update -qq >/dev/null
fi

mkdir -p "$cache"
trabalho=$(mktemp -d "$cache/.brotli.XXXXXX")
trap 'rm -rf "$trabalho"' EXIT
# The newest source first; a mirror may lack the security suite's sources, so the release suite's
# version is the fallback.
. /etc/os-release
obtido=""
for pedido in brotli "brotli/${VERSION_CODENAME:-stable}"; do
  if (cd "$trabalho" && apt-get source -qq "$pedido" >apt-source.log 2>&1); then
    obtido=$pedido
    break
  fi
done
if [ -z "$obtido" ]; then
  cat "$trabalho/apt-source.log" >&2
  echo "fonte-brotli: apt-get source brotli failed" >&2
  exit 1
fi
pasta=$(find "$trabalho" -mindepth 1 -maxdepth 1 -type d -name 'brotli-*' | head -1)
if [ -z "$pasta" ] || [ ! -f "$pasta/c/include/brotli/decode.h" ]; then
  echo "fonte-brotli: unexpected source layout" >&2
  exit 1
fi
rm -rf "$destino"
mv "$pasta" "$destino"
