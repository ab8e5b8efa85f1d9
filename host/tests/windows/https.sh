#!/usr/bin/env bash
# The HTTPS fixture of the Windows updater tests (a CTest fixture around them).
#
#   https.sh preparar FOLDER HELPER   make the test CA, the certificates and the served files in
#                                      FOLDER; start servidor_https.py; make the
#                                      Wine prefix's CurrentUser Root store trust the test CA
#   https.sh limpar FOLDER HELPER     stop the server, take the CA out of the store again
#
# HELPER is ajudante_atualizacao.exe (run through wine; WINEPREFIX comes from ferramentas/wine.sh).
# Nothing here touches the machine's own trust store: the CA lives in FOLDER and in the prefix.
set -uo pipefail
acao=${1:?usage: https.sh preparar|limpar FOLDER HELPER}
pasta=${2:?}
ajudante=${3:?}
aqui=$(cd "$(dirname "$0")" && pwd)
case "$pasta" in /*) ;; *) pasta=$PWD/$pasta ;; esac
# The CA file as the prefix sees it on its Z: drive (what winepath prints, without starting Wine
# once more for it).
ca_windows="Z:${pasta//\//\\}\\ca.der"

falhar() {
  echo "https.sh: $*" >&2
  exit 1
}

parar() {
  if [ -f "$pasta/servidor.pid" ]; then
    local pid
    pid=$(cat "$pasta/servidor.pid")
    # Only if that number is still this folder's server: one that ended by itself (its time
    # limit, a run stopped before `limpar`) left the number free, and PIDs wrap soon on a busy
    # machine, to any process, another checkout's test server included.
    if tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -qF "servidor_https.py $pasta "; then
      kill "$pid" 2>/dev/null
    fi
    rm -f "$pasta/servidor.pid"
  fi
}

case "$acao" in
  preparar)
    parar
    rm -rf "$pasta"
    mkdir -p "$pasta/ficheiros" || falhar "cannot make $pasta"
    cd "$pasta" || exit 1
    # Two CAs: the one the prefix trusts, and a stranger's; a localhost certificate from each.
    # Wine matches DNS names only, so the certificate names DNS:localhost.
    for ca in ca estranha; do
      openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 \
        -subj "/CN=ravoQT test $ca" -addext basicConstraints=critical,CA:TRUE \
        -addext keyUsage=critical,keyCertSign,cRLSign \
        -keyout "$ca.key" -out "$ca.pem" 2>/dev/null || falhar "openssl: CA $ca"
    done
    for par in confiavel:ca estranho:estranha; do
      nome=${par%%:*} ca=${par##*:}
      openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj "/CN=localhost" \
        -keyout "$nome.key" -out "$nome.csr" 2>/dev/null || falhar "openssl: request $nome"
      openssl x509 -req -in "$nome.csr" -CA "$ca.pem" -CAkey "$ca.key" -CAcreateserial -days 2 \
        -extfile <(printf 'subjectAltName=DNS:localhost\nextendedKeyUsage=serverAuth\n') \
        -out "$nome.pem" 2>/dev/null || falhar "openssl: certificate $nome"
    done
    openssl x509 -in ca.pem -outform DER -out ca.der || falhar "openssl: DER"

    # The served files: a body of a few chunks and a small document.
    head -c 300000 /dev/urandom >ficheiros/corpo.bin
    printf '{"versao":"9.9.9"}' >ficheiros/documento.json

    # Debian's python3, whatever else is first on PATH. Its output goes to a file: CTest waits
    # for the pipes of everything this script starts.
    /usr/bin/python3 "$aqui/servidor_https.py" "$pasta" 1800 \
      >"$pasta/servidor.log" 2>&1 </dev/null &
    echo $! >"$pasta/servidor.pid"
    for _ in $(seq 100); do
      [ -f "$pasta/portas" ] && break
      kill -0 "$(cat "$pasta/servidor.pid")" 2>/dev/null || break
      sleep 0.1
    done
    [ -f "$pasta/portas" ] || { cat "$pasta/servidor.log" >&2; falhar "the server did not start"; }
    wine "$ajudante" confiar "$ca_windows"
    codigo=$?
    [ "$codigo" -eq 0 ] ||
      falhar "the Wine prefix did not take the test CA $ca_windows (helper status $codigo)"
    ;;

  limpar)
    parar
    if [ -f "$pasta/ca.der" ]; then
      wine "$ajudante" desconfiar "$ca_windows" ||
        falhar "the test CA could not be taken out of the Wine prefix (helper status $?)"
    fi
    ;;

  *)
    falhar "unknown action $acao"
    ;;
esac
