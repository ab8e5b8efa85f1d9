#!/usr/bin/env bash
# `make deb`: the Debian package build/ravoqt_<version>_amd64.deb, for installing ravoQT system-wide
# with the package manager (`apt install ./build/ravoqt_<version>_amd64.deb`).
#
# The program is built as a release (no test hooks) in build/deb/host and laid out by the same
# install rules as `make install`, under /usr: /usr/bin/ravoqt, the version's folder in
# /usr/lib/ravoqt/, the menu entry, the icon and the AppStream metainfo (checked with
# appstreamcli). The dependencies are computed from the two binaries and the web process's helper with dpkg-shlibdeps, and
# lintian checks the result. Installed there (owned by root), ravoQT offers no update of its own:
# updates come with the package.
#
# Knobs: JOBS (compile jobs), RAVOQT_MANTENEDOR (the package's Maintainer field; by default the
# author of the last commit).
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
cd "$raiz"
versao=$(node -p "require('./page/package.json').version")
arvore=build/deb/host
pacote=build/deb/raiz
destino=build/ravoqt_${versao}_amd64.deb
mantenedor=${RAVOQT_MANTENEDOR:-$(git log -1 --format='%an <%ae>' 2>/dev/null || true)}
mantenedor=${mantenedor:-ravoQT maintainers <ravoqt@localhost>}

cmake -S host -B "$arvore" -DCMAKE_BUILD_TYPE=Release -DRAVOQT_GANCHOS_TESTE=OFF >/dev/null
cmake --build "$arvore" -j "${JOBS:-$(nproc)}" --target ravoqt
rm -rf "$pacote"
DESTDIR="$raiz/$pacote" cmake --install "$arvore" --prefix /usr >/dev/null
pasta_versao="$pacote/usr/lib/ravoqt/$versao"
binarios=("$pasta_versao/bin/ravoqt" "$pasta_versao/libexec/ravoqt/ravoqt-janela")
# The window program's helper that WebKit loads into its web process (not executable itself).
modulos=("$pasta_versao/libexec/ravoqt/extensao-web/libravoqt-web.so")
strip --strip-unneeded --remove-section=.comment --remove-section=.note "${binarios[@]}" \
  "${modulos[@]}"
appstreamcli validate --no-net --pedantic "$pacote/usr/share/metainfo/pt.tinlex.ravoqt.metainfo.xml"

# What Debian asks of every package: its copyright file and a compressed changelog.
doc="$pacote/usr/share/doc/ravoqt"
mkdir -p "$doc"
cat >"$doc/copyright" <<FIM
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ravoQT
Source: $(git remote get-url origin 2>/dev/null || echo "the ravoQT repository")

Files: *
Copyright: $(date -u +%Y -d "@${SOURCE_DATE_EPOCH:-$(date +%s)}") the ravoQT authors
License: all rights reserved
 The program is distributed by its authors as is.
FIM
data=$(date -u -R -d "@${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}")
printf 'ravoqt (%s) unstable; urgency=medium\n\n  * Release %s.\n\n -- %s  %s\n' \
  "$versao" "$versao" "$mantenedor" "$data" | gzip -9n >"$doc/changelog.gz"
find "$pacote" -type d -exec chmod 0755 {} +
find "$pacote" -type f -exec chmod 0644 {} +
chmod 0755 "${binarios[@]}"

# Dependencies from the binaries' own libraries (dpkg-shlibdeps reads a debian/control).
temporaria=$(mktemp -d)
trap 'rm -rf "$temporaria"' EXIT
mkdir -p "$temporaria/debian"
printf 'Source: ravoqt\n\nPackage: ravoqt\nArchitecture: amd64\n' >"$temporaria/debian/control"
absolutos=()
for b in "${binarios[@]}" "${modulos[@]}"; do absolutos+=("$raiz/$b"); done
# (It warns that the binaries are not under debian/ravoqt/, which is only where it looks by default.)
dependencias=$(cd "$temporaria" &&
  dpkg-shlibdeps -O "${absolutos[@]}" 2> >(grep -v "already be installed" >&2) |
  sed -n 's/^shlibs:Depends=//p')
# libcurl is opened when the first update check needs it, not linked, so dpkg-shlibdeps cannot see
# it: named here, at the first version with CURLOPT_PROTOCOLS_STR.
dependencias="$dependencias, libcurl4 (>= 7.85.0)"
tamanho=$(du -k -s --apparent-size "$pacote/usr" | cut -f1)
mkdir -p "$pacote/DEBIAN"
cat >"$pacote/DEBIAN/control" <<FIM
Package: ravoqt
Version: $versao
Architecture: amd64
Maintainer: $mantenedor
Installed-Size: $tamanho
Depends: $dependencias
Section: utils
Priority: optional
Description: turn whatever is selected in any program into a grid
 ravoQT lives in the notification area. Press Super+Z over a selection in
 any program and it shows the selection as a grid, from which a cell, a row,
 a column, several ranges or everything can be copied back out in the shape
 the next program needs, as text and as an HTML table, or exported as a
 workbook. It also opens CSV, TSV, TXT and XLSX files and lists folders from
 the file manager.
FIM
dpkg-deb --root-owner-group -Zxz --build "$pacote" "$destino" >/dev/null

# lintian, failing on any error or warning but one, explained here: no-manual-page (the
# program's `--help` is its manual page).
if command -v lintian >/dev/null; then
  lintian --fail-on error,warning --suppress-tags no-manual-page "$destino"
fi
echo "$destino"
