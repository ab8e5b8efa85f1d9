#!/usr/bin/env bash
# The Debian package end to end: `make deb`'s script builds it, the package manager installs it,
# the installed program names its version, and removing the package takes every file away.
# Skipped (77) without root, or when a ravoqt package is installed already (it is not ours to
# remove).
#
#   host/tests/linux/pacote_deb.sh REPOSITORY
set -euo pipefail
raiz=$1
cd "$raiz"
if [ "$(id -u)" != 0 ]; then
  echo "pacote_deb: needs root for dpkg -i" >&2
  exit 77
fi
if dpkg-query -W -f='${Status}' ravoqt 2>/dev/null | grep -q "install ok installed"; then
  echo "pacote_deb: a ravoqt package is installed already" >&2
  exit 77
fi
versao=$(node -p "require('./page/package.json').version")
deb=$(JOBS=${JOBS:-3} ferramentas/deb.sh | tail -n 1)
[ "$deb" = "build/ravoqt_${versao}_amd64.deb" ] || { echo "deb.sh made $deb" >&2; exit 1; }

# Other programs may hold the package database for a while (apt at the same time).
dpkg_a_espera() {
  for _ in $(seq 150); do
    if dpkg "$@" 2>"$raiz/build/deb/dpkg.err"; then return 0; fi
    grep -q "lock" "$raiz/build/deb/dpkg.err" || { cat "$raiz/build/deb/dpkg.err" >&2; return 1; }
    sleep 2
  done
  return 1
}
remover() { dpkg_a_espera --remove ravoqt >/dev/null || true; }
trap remover EXIT
dpkg_a_espera -i "$deb" >/dev/null

saida=$(env -u DISPLAY /usr/bin/ravoqt --version)
[ "$saida" = "ravoQT $versao" ] || { echo "ravoqt --version: $saida" >&2; exit 1; }
[ "$(stat -c %U /usr/lib/ravoqt/"$versao"/libexec/ravoqt/ravoqt-janela)" = root ]
grep -q '^Exec="/usr/bin/ravoqt" %F$' /usr/share/applications/pt.tinlex.ravoqt.desktop

trap - EXIT
dpkg_a_espera --remove ravoqt >/dev/null
for f in /usr/bin/ravoqt /usr/lib/ravoqt /usr/share/applications/pt.tinlex.ravoqt.desktop \
  /usr/share/metainfo/pt.tinlex.ravoqt.metainfo.xml; do
  if [ -e "$f" ] || [ -L "$f" ]; then
    echo "left after removal: $f" >&2
    exit 1
  fi
done
echo "ok pacote_deb"
