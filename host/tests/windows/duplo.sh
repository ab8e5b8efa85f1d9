#!/usr/bin/env bash
# The real ravoqt.exe end to end under Wine with the WebView2 double (duplo_webview2) in place of
# the engine: the double plays the page from a script and records what it sees.
#
#   duplo.sh CASE
#
# Runs inside ferramentas/wine.sh. RAVOQT_DUPLO_EXE is the copy of ravoqt.exe beside the double;
# RAVOQT_DIALOGO the test helper that reads the clipboard.
set -uo pipefail
caso=${1:?usage: duplo.sh CASE}

falhar() {
  echo "FAIL [$caso]: $*" >&2
  [ -n "${guiao:-}" ] && : >"$guiao.soltar"
  [ -f "${registo:-}" ] && sed 's/^/  | /' "$registo" | cut -c1-300 >&2
  [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null
  exit 1
}
linux() { winepath -u "$1" 2>/dev/null | tr -d '\r'; }
windows() { winepath -w "$1" 2>/dev/null | tr -d '\r'; }
ambiente() { wine cmd /c "echo %$1%" 2>/dev/null | tr -d '\r'; }

trabalho=$(mktemp -d)
trap 'rm -rf "$trabalho"' EXIT
registo="$trabalho/registo"
guiao="$trabalho/guiao"
: >"$registo"
export RAVOQT_DUPLO_REGISTO RAVOQT_DUPLO_GUIAO
RAVOQT_DUPLO_REGISTO=$(windows "$registo")
RAVOQT_DUPLO_GUIAO=$(windows "$guiao")
log="$(linux "$(ambiente LOCALAPPDATA)")/ravoQT/ravoqt.log"
mkdir -p "$(dirname "$log")"
: >"$log"

# Waits up to $1 seconds for a line matching the pattern $2 in the record.
esperar_linha() {
  for ((i = 0; i < $1 * 10; i++)); do
    grep -qE "$2" "$registo" && return 0
    sleep 0.1
  done
  return 1
}
tem() { grep -qE "$1" "$registo" || falhar "no line /$1/ in the record"; }
nao_tem() { grep -qE "$1" "$registo" && falhar "a line /$1/ in the record"; true; }
contar() { grep -cE "$1" "$registo"; }

# Waits up to $1 seconds for the process $2 to end; its exit status, 124 when it still runs.
esperar_fim() {
  for ((i = 0; i < $1 * 10; i++)); do
    if ! kill -0 "$2" 2>/dev/null; then
      wait "$2"
      return $?
    fi
    sleep 0.1
  done
  return 124
}

arrancar() {
  wine "$RAVOQT_DUPLO_EXE" "$@" >/dev/null 2>&1 &
  pid=$!
}

# Asks the running instance to end; it must end with 0, having closed its web view.
sair() {
  wine "$RAVOQT_DUPLO_EXE" --sair >/dev/null 2>&1
  esperar_fim 30 "$pid"
  local codigo=$?
  [ "$codigo" -eq 0 ] || falhar "the program ended with $codigo after --sair"
  pid=""
  tem '^fechar controlador$'
  # Every response's stream read whole on the engine's own thread.
  nao_tem '^fluxo '
}

case "$caso" in
  duplo_pagina)
    pasta="$trabalho/pasta"
    mkdir -p "$pasta/sub"
    printf 'Nome;Valor\nAçaí;1\n' >"$pasta/dados.csv"
    head -c 300000 /dev/urandom >"$pasta/grande.bin"
    pasta_w=$(windows "$pasta")
    json_w=${pasta_w//\\/\\\\}
    cat >"$guiao" <<GUIAO
comando entrada_inicial {}
comando atalho_ativo {}
comando listar {"caminhos":["$json_w"],"subpastas":false}
comando ler_ficheiro {"caminho":"$json_w\\\\dados.csv"}
comando ler_ficheiro {"caminho":"$json_w\\\\grande.bin"}
comando ler_ficheiro {"caminho":"$json_w\\\\nao-ha.csv"}
comando nao_existe {}
comando pedido-ilegivel {}
copia Nome\tValor\nAçaí\t1 <table><tr><td>Nome</td><td>Valor</td></tr><tr><td>Açaí</td><td>1</td></tr></table>
GUIAO
    arrancar --fundo
    esperar_linha 60 '^guiao acabado$' || falhar "the page's script did not run to its end"
    # The page served, its policy, its assets; the first document with the bridge.
    tem '^documento http://ravoqt\.localhost/index\.html ponte=sim$'
    tem '^pagina http://ravoqt\.localhost/index\.html 200 text/html; charset=utf-8$'
    tem "^politica default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; connect-src ipc: http://ipc\.localhost$"
    tem '^recurso /assets/[^ ]+\.js 200 (text|application)/javascript'
    tem '^recurso /assets/[^ ]+\.css 200 text/css'
    nao_tem '^recurso .* [^2][0-9][0-9] '
    nao_tem '^sem resposta'
    # The commands, answered as the page expects them.
    tem '^resposta entrada_inicial 200 application/json null$'
    tem '^resposta atalho_ativo 200 application/json "(Win\+Z|Ctrl\+Shift\+Alt\+C)"$'
    tem '^resposta listar 200 application/json \{"tipo":"ficheiros","itens":\[.*"nome":"dados\.csv".*"nome":"sub".*\],"pastas":\[.*\],"subpastas":false,"cortado":false\}$'
    tem '^resposta ler_ficheiro 200 application/octet-stream bytes 20 Nome;Valor\\nAçaí;1\\n$'
    tem '^resposta ler_ficheiro 200 application/octet-stream bytes 300000 '
    tem '^resposta ler_ficheiro 400 text/plain; charset=utf-8 .*nao-ha\.csv: '
    tem '^resposta nao_existe 4[0-9][0-9] '
    tem '^resposta pedido-ilegivel 400 '
    tem '^resposta shell/area_transferencia/escrever 200 application/json null$'
    # Both flavours on the real clipboard.
    area=$(wine "$RAVOQT_DIALOGO" area - | tr -d '\r')
    grep -q "^texto: Nome	Valor" <<<"$area" || falhar "the clipboard's text: $area"
    grep -q "^html: .*<td>Açaí</td><td>1</td>" <<<"$area" || falhar "the clipboard's HTML: $area"
    # A later start with a folder reaches the page as an entry, through the bridge's receiver.
    wine "$RAVOQT_DUPLO_EXE" "$pasta_w" >/dev/null 2>&1 || falhar "the later start failed"
    esperar_linha 60 '^script window\.__RAVOQT__&&window\.__RAVOQT__\.receber\("ravoqt:entrada",\{"tipo":"ficheiros"' ||
      falhar "the entry did not reach the page"
    sair
    ;;

  duplo_registo_lento)
    # The bridge's registration completes late: the first document must still have it.
    printf 'atraso_registo 400\ncomando entrada_inicial {}\n' >"$guiao"
    arrancar --fundo
    esperar_linha 60 '^(guiao acabado|sem ponte)' || falhar "the page never loaded"
    [ "$(contar '^documento ')" -ge 1 ] || falhar "no document"
    nao_tem '^documento .* ponte=nao$'
    tem '^resposta entrada_inicial 200 application/json null$'
    # The navigation came after the registration completed.
    [ "$(grep -nE '^script registado$' "$registo" | head -1 | cut -d: -f1)" -lt \
      "$(grep -nE '^navegar ' "$registo" | head -1 | cut -d: -f1)" ] ||
      falhar "the page was navigated to before the bridge was registered"
    sair
    ;;

  duplo_leitura_lenta)
    # A read that takes long (a slow disk, a share) runs off the window's thread: while it
    # blocks, the channel answers other commands, the tray answers a click and a later start
    # hands its folder over; the read's answer still comes, once, when it ends.
    pasta="$trabalho/pasta"
    mkdir -p "$pasta"
    printf 'a;b\n1;2\n' >"$pasta/lento.csv"
    pasta_w=$(windows "$pasta")
    json_w=${pasta_w//\\/\\\\}
    cat >"$guiao" <<GUIAO
lento lento.csv
enviar ler_ficheiro {"caminho":"$json_w\\\\lento.csv"}
comando entrada_inicial {}
GUIAO
    arrancar --fundo
    esperar_linha 60 '^leitura lenta a espera' || falhar "the slow read did not start"
    tem '^leitura lenta a espera noutro fio$'
    esperar_linha 60 '^guiao acabado$' || falhar "the channel did not answer while the read ran"
    tem '^resposta entrada_inicial 200 '
    wine "$RAVOQT_DIALOGO" bandeja ravoQT.Bandeja >/dev/null ||
      falhar "the tray did not answer a click while the read ran"
    wine "$RAVOQT_DIALOGO" visivel ravoQT.Janela 30 || falhar "the click on the tray did not open the window"
    wine "$RAVOQT_DUPLO_EXE" "$pasta_w" >/dev/null 2>&1 &
    segunda=$!
    esperar_fim 60 "$segunda"
    codigo=$?
    [ "$codigo" -eq 0 ] || falhar "the later start ended with $codigo while the read ran"
    esperar_linha 60 '^script window\.__RAVOQT__&&window\.__RAVOQT__\.receber\("ravoqt:entrada",\{"tipo":"ficheiros"' ||
      falhar "the later start's entry did not reach the page while the read ran"
    nao_tem '^resposta ler_ficheiro '
    : >"$guiao.soltar"
    esperar_linha 60 '^resposta ler_ficheiro ' || falhar "the read's answer never came"
    tem '^resposta ler_ficheiro 200 application/octet-stream bytes 8 a;b\\n1;2\\n$'
    sair
    # Once: nothing answered twice (counted after the program ended), nothing left unanswered.
    [ "$(contar '^resposta ler_ficheiro ')" -eq 1 ] || falhar "the read was answered more than once"
    nao_tem '^sem resposta'
    ;;

  duplo_falhas)
    # An unresponsive page is left alone (a long script may be running): logged, no reload. A
    # browser process that exited, or a page process that exited, means a new environment and
    # web view, and the page again with its bridge.
    cat >"$guiao" <<'GUIAO'
comando entrada_inicial {}
falha 2
esperar 300
falha 0
GUIAO
    arrancar --fundo
    esperar_linha 60 '^falha 0$' || falhar "the failures were not raised"
    esperar_linha 60 '^ambiente 2 ' || falhar "no new environment after the browser process exited"
    for ((i = 0; i < 300; i++)); do [ "$(contar '^documento .* ponte=sim$')" -ge 2 ] && break; sleep 0.1; done
    [ "$(contar '^documento .* ponte=sim$')" -ge 2 ] || falhar "the page did not come back with its bridge"
    nao_tem '^recarregar$'
    grep -q 'não responde' "$log" || falhar "the unresponsive page was not logged: $(cat "$log")"
    sair
    ;;

  duplo_pasta_em_uso)
    # The engine's processes of an earlier ravoQT still hold the data folder: the user is told
    # that, not that the runtime is missing; the start gives up with a non-zero status.
    export RAVOQT_DUPLO_FALHA_AMBIENTE=8007139F  # HRESULT_FROM_WIN32(ERROR_INVALID_STATE)
    : >"$guiao"
    arrancar
    texto=$(wine "$RAVOQT_DIALOGO" procurar ravoQT 60 | tr -d '\r') || falhar "no message box"
    grep -qE "em uso|in use" <<<"$texto" || falhar "the message does not say the folder is in use: $texto"
    grep -q "Runtime, que não está instalado\|is not installed" <<<"$texto" &&
      falhar "the message says the runtime is missing: $texto"
    wine "$RAVOQT_DIALOGO" fechar ravoQT >/dev/null
    esperar_fim 30 "$pid"
    codigo=$?
    [ "$codigo" -ne 0 ] && [ "$codigo" -ne 124 ] || falhar "exit status $codigo (expected non-zero)"
    pid=""
    grep -q "WebView2: o ambiente do WebView2 não foi criado (0x8007139F)" "$log" ||
      falhar "no log line: $(cat "$log")"
    ;;

  *)
    falhar "unknown case"
    ;;
esac
echo "ok [$caso]"
