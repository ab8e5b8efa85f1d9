#!/usr/bin/env bash
# Signs one Windows program in place with Authenticode (osslsigncode, SHA-256):
#
#   assinar-authenticode.sh FILE
#
# Environment (set by ferramentas/publicar.sh):
#   RAVOQT_CERTIFICADO_AUTHENTICODE   the code-signing certificate and its key, a PKCS#12 file
#   RAVOQT_SENHA_AUTHENTICODE_FICHEIRO  a file holding the PKCS#12 password (never an argument,
#                                       which every user of the machine could read)
#   RAVOQT_CARIMBO_AUTHENTICODE       optional: an RFC 3161 time-stamp server, so that the
#                                     signature outlives the certificate
set -euo pipefail
ficheiro=${1:?usage: assinar-authenticode.sh FILE}
certificado=${RAVOQT_CERTIFICADO_AUTHENTICODE:?no certificate}
senha=${RAVOQT_SENHA_AUTHENTICODE_FICHEIRO:?no password file}
carimbo=()
[ -n "${RAVOQT_CARIMBO_AUTHENTICODE:-}" ] && carimbo=(-ts "$RAVOQT_CARIMBO_AUTHENTICODE")
assinado="$ficheiro.assinado"
rm -f "$assinado"
trap 'rm -f "$assinado"' EXIT
osslsigncode sign -pkcs12 "$certificado" -readpass "$senha" -h sha256 -n ravoQT \
  "${carimbo[@]}" -in "$ficheiro" -out "$assinado" >/dev/null
mv -f "$assinado" "$ficheiro"
trap - EXIT
