#!/usr/bin/env bash
# The release tooling end to end, on the build trees `make test` has already built: a key pair
# made here (never kept), ferramentas/publicar.sh packing and signing into a temporary folder,
# and the result checked by the updater's own verifier and by minisign. Ends with one line,
# "release: N passed, M failed".
#
#   host/tests/publicar_test.sh [linux build tree] [windows build tree]
set -uo pipefail
raiz=$(cd "$(dirname "$0")/../.." && pwd)
linux=$(realpath "${1:-$raiz/build/host}")
windows=$(realpath "${2:-$raiz/build/windows}")
pasta=$(mktemp -d)
trap 'rm -rf "$pasta"' EXIT
ok=0
falha=0
verificar() { # name, then the command that must succeed
  local nome=$1
  shift
  if "$@" >>"$pasta/registo" 2>&1; then
    echo "ok      $nome"
    ok=$((ok + 1))
  else
    echo "FAILED  $nome"
    falha=$((falha + 1))
  fi
}
nao() { ! "$@"; }

versao=$(node -p "require('$raiz/page/package.json').version")
base=https://localhost:8443/ravoqt
saida="$pasta/saida"
minisign -G -W -p "$pasta/a.pub" -s "$pasta/a.key" </dev/null >/dev/null
minisign -G -W -p "$pasta/b.pub" -s "$pasta/b.key" </dev/null >/dev/null

publicar() {
  env RAVOQT_BUILD_LINUX="$linux" RAVOQT_BUILD_WINDOWS="$windows" RAVOQT_SAIDA_RELEASE="$saida" \
    "$@" "$raiz/ferramentas/publicar.sh" --sem-construir
}

# A code-signing certificate made for the run, as a PKCS#12 file with a password.
openssl req -x509 -newkey rsa:2048 -keyout "$pasta/cert.key" -out "$pasta/cert.pem" -days 2 \
  -nodes -subj "/CN=ravoQT test signer" -addext "extendedKeyUsage=codeSigning" >/dev/null 2>&1
openssl pkcs12 -export -inkey "$pasta/cert.key" -in "$pasta/cert.pem" -out "$pasta/cert.pfx" \
  -passout pass:'s3gr€do com espaço' >/dev/null 2>&1

printf 'Linha 1\nLinha "2"\n' >"$pasta/notas.txt"
verificar "publicar.sh makes a release that verifies, signed with Authenticode" \
  publicar RAVOQT_CHAVE_ASSINATURA="$pasta/a.key" RAVOQT_BASE_RELEASE="$base/" \
  RAVOQT_NOTAS_RELEASE="$pasta/notas.txt" RAVOQT_CERTIFICADO_AUTHENTICODE="$pasta/cert.pfx" \
  RAVOQT_SENHA_AUTHENTICODE='s3gr€do com espaço'

nome_linux="ravoqt-$versao-linux-x86_64.tar.gz"
nome_windows="ravoqt-$versao-setup.exe"
documento_certo() {
  node -e '
    const d = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
    const [versao, base, linux, windows] = process.argv.slice(2);
    const certo = d.version === versao && d.notes === "Linha 1\nLinha \"2\"" &&
      /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/.test(d.pub_date) &&
      d.platforms["linux-x86_64"].url === `${base}/${linux}` &&
      d.platforms["windows-x86_64"].url === `${base}/${windows}` &&
      d.platforms["linux-x86_64"].signature.includes(`\tfile:${linux}\tversion:${versao}\n`);
    process.exit(certo ? 0 : 1);' "$saida/latest.json" "$versao" "$base" "$nome_linux" "$nome_windows"
}
verificar "latest.json names the version, the notes and both files under the base" documento_certo
verificar "minisign itself verifies both files" \
  sh -c "minisign -V -q -p '$pasta/a.pub' -m '$saida/$nome_linux' && \
         minisign -V -q -p '$pasta/a.pub' -m '$saida/$nome_windows'"
verificar "the Linux archive holds the installed tree of this version" \
  sh -c "tar -tzf '$saida/$nome_linux' | grep -qx './lib/ravoqt/$versao/bin/ravoqt' && \
         tar -tzf '$saida/$nome_linux' | grep -qx './lib/ravoqt/$versao/libexec/ravoqt/ravoqt-janela'"
assinado() { osslsigncode verify -CAfile "$pasta/cert.pem" -in "$1" | grep -q '^Signature verification: ok'; }
verificar "the installer carries a valid Authenticode signature" assinado "$saida/$nome_windows"
verificar "the build's own installer is not signed" nao assinado "$windows/$nome_windows"
# What the signed installer installs, under Wine: the program and the uninstaller, signed too.
instalados() {
  "$raiz/ferramentas/wine.sh" "$windows" bash -c '
    set -e
    wine "$1" /S
    programas=$(winepath -u "$(wine cmd /c "echo %LOCALAPPDATA%" | tr -d "\r")")/Programs/ravoQT
    for f in ravoqt.exe uninstall.exe; do
      osslsigncode verify -CAfile "$2" -in "$programas/$f" | grep -q "^Signature verification: ok"
    done
    wine "$programas/uninstall.exe" /S
    for ((i = 0; i < 300; i++)); do [ -e "$programas" ] || break; sleep 0.1; done' \
    _ "$saida/$nome_windows" "$pasta/cert.pem"
}
verificar "the installed ravoqt.exe and uninstall.exe carry valid Authenticode signatures" instalados
verificar "the winget manifest follows the schema and names the signed installer" \
  /usr/bin/python3 "$raiz/host/tests/winget_manifesto.py" \
  "$saida/winget/manifests/t/Tinlex/ravoQT/$versao" "$saida/$nome_windows" "$base/$nome_windows" \
  "$versao"

verificar "the verifier refuses another key" \
  nao "$linux/verificar_lancamento" "$saida" "$base" "$pasta/b.pub"
cp -r "$saida" "$pasta/alterada"
printf '\x00' | dd of="$pasta/alterada/$nome_linux" bs=1 seek=100 conv=notrunc status=none
verificar "the verifier refuses an archive with one byte changed" \
  nao "$linux/verificar_lancamento" "$pasta/alterada" "$base" "$pasta/a.pub"
verificar "the verifier refuses files served from another base" \
  nao "$linux/verificar_lancamento" "$saida" "https://elsewhere.example/ravoqt" "$pasta/a.pub"

# Without a certificate the release is the build's installer, unsigned, and says so.
sem_certificado() {
  RAVOQT_SAIDA_RELEASE="$pasta/sem" env RAVOQT_BUILD_LINUX="$linux" RAVOQT_BUILD_WINDOWS="$windows" \
    RAVOQT_CHAVE_ASSINATURA="$pasta/a.key" RAVOQT_BASE_RELEASE="$base" \
    "$raiz/ferramentas/publicar.sh" --sem-construir 2>"$pasta/sem.err" >/dev/null &&
    grep -q "unsigned" "$pasta/sem.err" && cmp "$pasta/sem/$nome_windows" "$windows/$nome_windows" &&
    minisign -V -q -p "$pasta/a.pub" -m "$pasta/sem/$nome_windows"
}
verificar "without a certificate the installer is the build's, unsigned, and the release says so" \
  sem_certificado
verificar "publicar.sh refuses a certificate without its password" \
  nao publicar RAVOQT_CHAVE_ASSINATURA="$pasta/a.key" RAVOQT_BASE_RELEASE="$base" \
  RAVOQT_CERTIFICADO_AUTHENTICODE="$pasta/cert.pfx"
verificar "publicar.sh refuses to run without a key" \
  nao publicar RAVOQT_CHAVE_ASSINATURA= RAVOQT_BASE_RELEASE="$base"
verificar "publicar.sh refuses a base that is not https" \
  nao publicar RAVOQT_CHAVE_ASSINATURA="$pasta/a.key" RAVOQT_BASE_RELEASE=http://localhost/ravoqt

# A release that names Linux alone needs no Windows tree, and offers and signs only the archive;
# the verifier, asked for both platforms, refuses it.
so_linux() {
  RAVOQT_SAIDA_RELEASE="$pasta/linux" env RAVOQT_BUILD_LINUX="$linux" \
    RAVOQT_BUILD_WINDOWS="$pasta/sem-arvore" RAVOQT_PLATAFORMAS=linux \
    RAVOQT_CHAVE_ASSINATURA="$pasta/a.key" RAVOQT_BASE_RELEASE="$base" \
    "$raiz/ferramentas/publicar.sh" --sem-construir >/dev/null &&
    node -e '
      const d = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
      process.exit(JSON.stringify(Object.keys(d.platforms)) === "[\"linux-x86_64\"]" ? 0 : 1);' \
      "$pasta/linux/latest.json" &&
    [ ! -e "$pasta/linux/$nome_windows" ] && [ ! -e "$pasta/linux/winget" ] &&
    minisign -V -q -p "$pasta/a.pub" -m "$pasta/linux/$nome_linux" &&
    "$linux/verificar_lancamento" "$pasta/linux" "$base" "$pasta/a.pub" linux-x86_64 &&
    ! "$linux/verificar_lancamento" "$pasta/linux" "$base" "$pasta/a.pub"
}
verificar "a Linux-only release offers and signs the archive alone, with no Windows tree" so_linux
verificar "the verifier refuses a document offering a platform that was not released" \
  nao "$linux/verificar_lancamento" "$saida" "$base" "$pasta/a.pub" linux-x86_64
verificar "publicar.sh refuses an unknown platform" \
  nao publicar RAVOQT_CHAVE_ASSINATURA="$pasta/a.key" RAVOQT_BASE_RELEASE="$base" \
  RAVOQT_PLATAFORMAS="linux macos"

# A key with a password (minisign's default): the password, given once on the standard input,
# unlocks every signature of the release, and shows nowhere in its output. With the wrong one
# nothing is signed.
senha='uma senha€ com espaços'
printf '%s\n%s\n' "$senha" "$senha" | minisign -G -p "$pasta/c.pub" -s "$pasta/c.key" >/dev/null 2>&1
com_senha() { # password given, output folder
  printf '%s\n' "$1" | env RAVOQT_SAIDA_RELEASE="$2" RAVOQT_BUILD_LINUX="$linux" \
    RAVOQT_BUILD_WINDOWS="$windows" RAVOQT_CHAVE_ASSINATURA="$pasta/c.key" \
    RAVOQT_BASE_RELEASE="$base" "$raiz/ferramentas/publicar.sh" --sem-construir \
    >"$pasta/senha.out" 2>&1
}
senha_uma_vez() {
  com_senha "$senha" "$pasta/senha" &&
    minisign -V -q -p "$pasta/c.pub" -m "$pasta/senha/$nome_linux" &&
    minisign -V -q -p "$pasta/c.pub" -m "$pasta/senha/$nome_windows" &&
    ! grep -qF "$senha" "$pasta/senha.out"
}
verificar "a key's password is asked for once and signs the whole release" senha_uma_vez
senha_errada() {
  ! com_senha "nao e esta" "$pasta/errada" && grep -q "wrong password" "$pasta/senha.out" &&
    [ ! -e "$pasta/errada/$nome_linux.minisig" ] && [ ! -e "$pasta/errada/$nome_windows.minisig" ]
}
verificar "a wrong password fails the release before anything is signed" senha_errada

[ "$falha" -gt 0 ] && tail -n 40 "$pasta/registo"
echo "release: $ok passed, $falha failed"
[ "$falha" -eq 0 ]
