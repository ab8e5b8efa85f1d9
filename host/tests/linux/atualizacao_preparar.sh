#!/usr/bin/env bash
# Prepares the Linux update end-to-end tests (atualizacao.py), once; later runs only bring the
# builds up to date.
#
#   atualizacao_preparar.sh PASTA HOST_FONTES VERSAO_B PORTA
#
# In PASTA:
#   chave/teste.{key,pub}   a minisign key pair made here, without a password (never committed)
#   certificados/ca.pem     a test authority and a certificate for localhost (servidor_https.py)
#   programa/               the program built with that key, the update host localhost:PORTA and
#                           that authority (a test build: only a test build takes an extra
#                           authority); built as version B first, then left as version A (the
#                           version reaches one source file, so the second build is short)
#   lancamento/             B's release: ravoqt-VERSAO_B-linux-x86_64.tar.gz, laid out and signed
#                           as ferramentas/publicar.sh does it, and its .minisig
set -euo pipefail
pasta=$1 fontes=$2 versao_b=$3 porta=$4
testes=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$pasta/chave" "$pasta/lancamento"

if [ ! -s "$pasta/chave/teste.key" ]; then
  rm -f "$pasta/chave/teste.key" "$pasta/chave/teste.pub"
  minisign -G -W -p "$pasta/chave/teste.pub" -s "$pasta/chave/teste.key" >/dev/null
fi
python3 "$testes/servidor_https.py" --certificados "$pasta/certificados" --apenas-certificados
chave=$(base64 -w0 "$pasta/chave/teste.pub")

construir() { # version override (empty: the package's own)
  cmake -S "$fontes" -B "$pasta/programa" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DRAVOQT_GANCHOS_TESTE=ON "-DRAVOQT_ATUALIZACAO_CHAVE=$chave" \
    "-DRAVOQT_ATUALIZACAO_HOST=localhost:$porta" \
    "-DRAVOQT_ATUALIZACAO_CA_TESTE=$pasta/certificados/ca.pem" "-DRAVOQT_VERSAO_TESTE=$1" >/dev/null
  nice cmake --build "$pasta/programa" -j "${JOBS:-2}" --target ravoqt
}
echo "atualizacao_preparar: building version $versao_b in $pasta/programa"
construir "$versao_b"

# B's release, as ferramentas/publicar.sh packs and signs one.
nome="ravoqt-$versao_b-linux-x86_64.tar.gz"
arvore=$(mktemp -d)
trap 'rm -rf "$arvore"' EXIT
cmake --install "$pasta/programa" --prefix "$arvore" >/dev/null
tar --sort=name --owner=0 --group=0 --numeric-owner -C "$arvore" -czf "$pasta/lancamento/$nome.novo" .
mv "$pasta/lancamento/$nome.novo" "$pasta/lancamento/$nome"
rm -f "$pasta/lancamento/$nome.minisig"
minisign -S -s "$pasta/chave/teste.key" -m "$pasta/lancamento/$nome" \
  -x "$pasta/lancamento/$nome.minisig" -c "ravoQT $versao_b: $nome" \
  -t "$(printf 'timestamp:%s\tfile:%s\tversion:%s' "$(date +%s)" "$nome" "$versao_b")" >/dev/null
echo "atualizacao_preparar: building version A in $pasta/programa"
construir ""
echo "atualizacao_preparar: ready ($nome)"
