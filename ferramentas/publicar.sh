#!/usr/bin/env bash
# Makes a release: the Windows installer and the Linux archive, each signed with minisign, and
# latest.json, the update document that points at them (docs/atualizacoes.md).
# A secret key protected by a password is unlocked with one password, asked for once (read
# from the standard input; at a terminal, without echo).
#
#   RAVOQT_CHAVE_ASSINATURA=~/.minisign/ravoqt.key \
#   RAVOQT_BASE_RELEASE=https://downloads.example.org/ravoqt \
#   make release            # or: ferramentas/publicar.sh
#
# Environment:
#   RAVOQT_CHAVE_ASSINATURA  the minisign secret key (required). Its public half becomes the
#                            builds' update key, so the released program accepts the next
#                            release signed with the same key.
#   RAVOQT_BASE_RELEASE      the https address the files will be served from (required); the
#                            document names <base>/<file name> for each platform.
#   RAVOQT_PLATAFORMAS       the platforms released, of "linux windows" (the default): a
#                            release of "linux" alone builds, signs and offers only the archive,
#                            and needs no Windows tool chain.
#   RAVOQT_ATUALIZACAO_HOST  the update host built into the program (default: the build's own).
#   RAVOQT_NOTAS_RELEASE     a text file with the release notes (optional).
#   RAVOQT_SAIDA_RELEASE     where the files go (default: build/release/<version>).
#   RAVOQT_CERTIFICADO_AUTHENTICODE, RAVOQT_SENHA_AUTHENTICODE
#                            a code-signing certificate with its key (a PKCS#12 file) and its
#                            password: ravoqt.exe, the uninstaller and the installer are then
#                            signed with Authenticode (osslsigncode). Without them the installer
#                            is the build's own, unsigned, and the release says so.
#   RAVOQT_CARIMBO_AUTHENTICODE
#                            an RFC 3161 time-stamp server for those signatures (optional).
#   RAVOQT_LICENCA_WINGET    the License field of the winget manifest (default: Proprietary).
#   RAVOQT_BUILD_LINUX, RAVOQT_BUILD_WINDOWS
#                            the build trees (default: build/release/linux, build/release/windows).
# Option --sem-construir: package what the build trees already hold, building nothing.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
cd "$raiz"

falhar() {
  echo "publicar: $*" >&2
  exit 1
}

construir=1
for arg in "$@"; do
  case "$arg" in
    --sem-construir) construir=0 ;;
    *) falhar "unknown argument '$arg' (only --sem-construir)" ;;
  esac
done

chave=${RAVOQT_CHAVE_ASSINATURA:-}
base=${RAVOQT_BASE_RELEASE:-}
[ -n "$chave" ] || falhar "set RAVOQT_CHAVE_ASSINATURA to the path of the minisign secret key"
[ -f "$chave" ] || falhar "no key file at $chave"
[ -n "$base" ] || falhar "set RAVOQT_BASE_RELEASE to the https address the files are served from"
[[ $base == https://?* ]] || falhar "RAVOQT_BASE_RELEASE must be an https address: $base"
[[ $base =~ [[:space:]] ]] && falhar "RAVOQT_BASE_RELEASE has a space in it"
base=${base%/}
command -v minisign >/dev/null || falhar "minisign is not installed (apt-get install minisign)"

com_linux=0
com_windows=0
for plataforma in ${RAVOQT_PLATAFORMAS:-linux windows}; do
  case "$plataforma" in
    linux) com_linux=1 ;;
    windows) com_windows=1 ;;
    *) falhar "unknown platform '$plataforma' in RAVOQT_PLATAFORMAS (linux, windows)" ;;
  esac
done
[ $((com_linux + com_windows)) -gt 0 ] || falhar "RAVOQT_PLATAFORMAS names no platform (linux, windows)"

certificado=${RAVOQT_CERTIFICADO_AUTHENTICODE:-}
if [ -n "$certificado" ] && [ "$com_windows" -eq 0 ]; then
  echo "publicar: no Windows installer in this release: the Authenticode certificate is not used" >&2
  certificado=""
fi
if [ -n "$certificado" ]; then
  [ -f "$certificado" ] || falhar "no certificate file at $certificado"
  [ -n "${RAVOQT_SENHA_AUTHENTICODE+x}" ] ||
    falhar "set RAVOQT_SENHA_AUTHENTICODE to the certificate's password (empty for none)"
  command -v osslsigncode >/dev/null ||
    falhar "osslsigncode is not installed (apt-get install osslsigncode)"
  command -v makensis >/dev/null || falhar "makensis is not installed (apt-get install nsis)"
fi

versao=$(node -p 'require("./page/package.json").version')
linux=${RAVOQT_BUILD_LINUX:-build/release/linux}
windows=${RAVOQT_BUILD_WINDOWS:-build/release/windows}
saida=${RAVOQT_SAIDA_RELEASE:-build/release/$versao}
nome_linux="ravoqt-$versao-linux-x86_64.tar.gz"
nome_windows="ravoqt-$versao-setup.exe"

temporaria=$(mktemp -d)
trap 'rm -rf "$temporaria"' EXIT

# minisign asks for the key's password at every use; it is asked for here, once, and handed to
# each use on minisign's standard input, never on a command line (printf is bash's own). A key
# made with `minisign -W` has none: its key derivation field (bytes 3 and 4 of the key's
# second line) is zero.
senha=""
derivacao=$(sed -n 2p "$chave" | base64 -d 2>/dev/null | head -c 4 | tail -c 2 | od -An -tx1 | tr -d ' \n')
if [ "$derivacao" != 0000 ]; then
  IFS= read -rs -p "publicar: password of the minisign key $chave: " senha ||
    falhar "the key $chave has a password, and none was given"
  [ -t 0 ] && echo >&2
fi
com_chave() { # minisign's arguments
  printf '%s\n' "$senha" | minisign "$@"
}

# The public half of the key, as the build setting holds it (Base64 of the public-key file);
# this also proves the password before anything is built.
if ! com_chave -R -s "$chave" -p "$temporaria/chave.pub" >/dev/null 2>"$temporaria/minisign.log"; then
  grep -v '^Password' "$temporaria/minisign.log" >&2 || true
  falhar "could not open the key $chave (a wrong password?)"
fi
chave_publica=$(base64 -w0 "$temporaria/chave.pub")

if [ "$construir" -eq 1 ]; then
  definicoes=(-DCMAKE_BUILD_TYPE=Release "-DRAVOQT_ATUALIZACAO_CHAVE=$chave_publica")
  [ -n "${RAVOQT_ATUALIZACAO_HOST:-}" ] &&
    definicoes+=("-DRAVOQT_ATUALIZACAO_HOST=$RAVOQT_ATUALIZACAO_HOST")
  make page
  # The Linux tree holds the release checker, whichever platforms are released.
  alvos_linux=(verificar_lancamento)
  [ "$com_linux" -eq 1 ] && alvos_linux+=(ravoqt)
  echo "publicar: building the Linux program in $linux"
  cmake -S host -B "$linux" "${definicoes[@]}" >/dev/null
  cmake --build "$linux" -j "${JOBS:-2}" --target "${alvos_linux[@]}"
  if [ "$com_windows" -eq 1 ]; then
    echo "publicar: building the Windows installer in $windows"
    cmake -S host -B "$windows" -DCMAKE_TOOLCHAIN_FILE="$raiz/host/cmake/mingw-w64.cmake" \
      "${definicoes[@]}" >/dev/null
    cmake --build "$windows" -j "${JOBS:-2}" --target ravoqt_instalador
  fi
else
  # The trees were built elsewhere: say so when they trust another key than the one signing.
  arvores=()
  [ "$com_linux" -eq 1 ] && arvores+=("$linux")
  [ "$com_windows" -eq 1 ] && arvores+=("$windows")
  for arvore in "${arvores[@]}"; do
    if ! grep -qF "RAVOQT_ATUALIZACAO_CHAVE:STRING=$chave_publica" "$arvore/CMakeCache.txt" 2>/dev/null; then
      echo "publicar: warning: $arvore was not built with this key; its program will refuse the next release" >&2
    fi
  done
fi

instalador="$windows/$nome_windows"
[ "$com_windows" -eq 0 ] || [ -f "$instalador" ] || falhar "no Windows installer at $instalador"
[ -x "$linux/verificar_lancamento" ] || falhar "no release checker at $linux/verificar_lancamento"

mkdir -p "$saida"
rm -f "$saida/latest.json" "$saida/$nome_linux"{,.minisig} "$saida/$nome_windows"{,.minisig}
rm -rf "$saida/winget"

# What this release signs and offers: the document's platform key and the file's name.
ficheiros=()
plataformas=()
if [ "$com_linux" -eq 1 ]; then
  # The Linux archive: the tree `make install` lays out, relative to its prefix.
  echo "publicar: packing $nome_linux"
  cmake --install "$linux" --prefix "$temporaria/arvore" >/dev/null
  tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@${SOURCE_DATE_EPOCH:-$(date +%s)}" \
    -C "$temporaria/arvore" -czf "$saida/$nome_linux" .
  ficheiros+=("$nome_linux")
  plataformas+=(linux-x86_64)
fi
if [ -n "$certificado" ]; then
  # The program is signed before it is packed; the installer script signs the uninstaller and
  # the installer itself. The password reaches osslsigncode through a file only this user reads.
  echo "publicar: signing ravoqt.exe, the uninstaller and $nome_windows with Authenticode"
  (umask 077 && printf '%s' "$RAVOQT_SENHA_AUTHENTICODE" >"$temporaria/senha")
  export RAVOQT_CERTIFICADO_AUTHENTICODE="$certificado"
  export RAVOQT_SENHA_AUTHENTICODE_FICHEIRO="$temporaria/senha"
  assinar="$raiz/ferramentas/windows/assinar-authenticode.sh"
  cp "$windows/ravoqt.exe" "$temporaria/ravoqt.exe"
  "$assinar" "$temporaria/ravoqt.exe"
  makensis -V2 "-DVERSAO=$versao" "-DPROGRAMA=$temporaria/ravoqt.exe" \
    "-DCARREGADOR=$windows/WebView2Loader.dll" "-DICONE=$windows/ravoqt.ico" \
    "-DSAIDA=$saida/$nome_windows" "-DASSINAR=$assinar" \
    "$raiz/host/src/plataforma/windows/programa/instalador.nsi" >"$temporaria/makensis.log" 2>&1 ||
    { cat "$temporaria/makensis.log" >&2; falhar "the signed installer could not be made"; }
  rm -f "$temporaria/senha"
elif [ "$com_windows" -eq 1 ]; then
  echo "publicar: no Authenticode certificate (RAVOQT_CERTIFICADO_AUTHENTICODE): the Windows" \
    "installer is unsigned, and SmartScreen will warn whoever downloads it" >&2
  cp "$instalador" "$saida/$nome_windows"
fi
if [ "$com_windows" -eq 1 ]; then
  ficheiros+=("$nome_windows")
  plataformas+=(windows-x86_64)
fi

# Signed pre-hashed (minisign's default); the trusted comment names the version and the file,
# which the updater checks against what the document offers.
agora=$(date +%s)
for nome in "${ficheiros[@]}"; do
  echo "publicar: signing $nome"
  com_chave -S -s "$chave" -m "$saida/$nome" -x "$saida/$nome.minisig" \
    -c "ravoQT $versao: $nome" \
    -t "$(printf 'timestamp:%s\tfile:%s\tversion:%s' "$agora" "$nome" "$versao")" \
    >/dev/null 2>"$temporaria/minisign.log" ||
    { grep -v '^Password' "$temporaria/minisign.log" >&2; falhar "could not sign $nome"; }
done
senha=""

notas=""
if [ -n "${RAVOQT_NOTAS_RELEASE:-}" ]; then
  [ -f "$RAVOQT_NOTAS_RELEASE" ] || falhar "no notes file at $RAVOQT_NOTAS_RELEASE"
  notas=$RAVOQT_NOTAS_RELEASE
fi
entradas=()
for i in "${!ficheiros[@]}"; do entradas+=("${plataformas[$i]}=${ficheiros[$i]}"); done
node - "$saida" "$versao" "$base" "$notas" "${entradas[@]}" <<'JS'
const fs = require("fs");
const path = require("path");
const [saida, versao, base, notas, ...entradas] = process.argv.slice(2);
const entrada = (nome) => ({
  url: `${base}/${nome}`,
  signature: fs.readFileSync(path.join(saida, `${nome}.minisig`), "utf8"),
});
const documento = {
  version: versao,
  notes: notas ? fs.readFileSync(notas, "utf8").replace(/\s+$/, "") : null,
  pub_date: new Date().toISOString().replace(/\.\d+Z$/, "Z"),
  platforms: Object.fromEntries(
    entradas.map((e) => [e.slice(0, e.indexOf("=")), entrada(e.slice(e.indexOf("=") + 1))]),
  ),
};
fs.writeFileSync(path.join(saida, "latest.json"), JSON.stringify(documento, null, 2) + "\n");
JS

# The winget manifest of this version, beside latest.json.
if [ "$com_windows" -eq 1 ]; then
  "$raiz/ferramentas/windows/manifesto-winget.sh" "$saida" "$versao" "$base" "$nome_windows" \
    "$agora"
fi

# What was written is checked as the updater will check it.
"$linux/verificar_lancamento" "$saida" "$base" "$temporaria/chave.pub" "${plataformas[@]}"
resumo="latest.json, ${ficheiros[*]} and their .minisig"
[ "$com_windows" -eq 1 ] && resumo+=", and the winget manifest in winget/"
echo "publicar: release $versao in $saida: $resumo"
echo "publicar: upload the files to $base/ and latest.json to the update host's /ravoqt/latest.json"
