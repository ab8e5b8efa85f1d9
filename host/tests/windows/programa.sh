#!/usr/bin/env bash
# The real ravoqt.exe and its installer under Wine (no WebView2 Runtime exists there).
#
#   programa.sh CASE
#
# Runs inside ferramentas/wine.sh (WINEPREFIX, the display and the wineserver are set up).
# RAVOQT_EXE, RAVOQT_DIALOGO (the message-box helper) and RAVOQT_INSTALADOR name the programs;
# RAVOQT_VERSAO is the version they must carry.
set -uo pipefail
caso=${1:?usage: programa.sh CASE}

falhar() {
  echo "FAIL [$caso]: $*" >&2
  exit 1
}

# A Windows path of the prefix as a Linux path.
linux() { winepath -u "$1" 2>/dev/null | tr -d '\r'; }
ambiente() { wine cmd /c "echo %$1%" 2>/dev/null | tr -d '\r'; }

local_appdata=$(linux "$(ambiente LOCALAPPDATA)")
[ -n "$local_appdata" ] && [ -d "$local_appdata" ] || falhar "LOCALAPPDATA not found in the prefix"
log="$local_appdata/ravoQT/ravoqt.log"

# Waits up to $1 seconds for the process $2 to end; its exit status, 124 when it is still running.
esperar_fim() {
  local limite=$(($1 * 10)) pid=$2
  for ((i = 0; i < limite; i++)); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"
      return $?
    fi
    sleep 0.1
  done
  return 124
}

registo_tem() { wine reg query "$1" ${2:+/v "$2"} >/dev/null 2>&1; }

menus=('HKCU\Software\Classes\Directory\shell\ravoQT\command'
  'HKCU\Software\Classes\Directory\Background\shell\ravoQT\command'
  'HKCU\Software\Classes\*\shell\ravoQT\command')
arranque='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
desinstalar='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\ravoQT'

limpar_registo() {
  for m in "${menus[@]}"; do wine reg delete "${m%\\command}" /f >/dev/null 2>&1; done
  wine reg delete "$arranque" /v ravoQT /f >/dev/null 2>&1
  true
}

case "$caso" in
  versao)
    saida=$(wine "$RAVOQT_EXE" --version 2>/dev/null | tr -d '\r')
    [ "$saida" = "ravoQT $RAVOQT_VERSAO" ] || falhar "--version printed '$saida'"
    ;;

  sem_runtime)
    # The installation made the log folder; the program says what is missing and ends non-zero.
    mkdir -p "$(dirname "$log")" && rm -f "$log"
    wine "$RAVOQT_EXE" >/dev/null 2>&1 &
    pid=$!
    texto=$(wine "$RAVOQT_DIALOGO" procurar ravoQT 60 | tr -d '\r') || {
      kill "$pid" 2>/dev/null
      falhar "no message box appeared"
    }
    grep -q "WebView2 Runtime" <<<"$texto" || falhar "the message does not name the runtime: $texto"
    grep -q "https://developer.microsoft.com/microsoft-edge/webview2/" <<<"$texto" ||
      falhar "the message does not say where to get it: $texto"
    kill -0 "$pid" 2>/dev/null || falhar "the program ended before the user read the message"
    wine "$RAVOQT_DIALOGO" fechar ravoQT >/dev/null
    esperar_fim 30 "$pid"
    codigo=$?
    [ "$codigo" -ne 0 ] && [ "$codigo" -ne 124 ] || falhar "exit status $codigo (expected non-zero)"
    grep -qE '^[0-9]+ WebView2: o WebView2 Runtime não está instalado' "$log" ||
      falhar "no log line: $(cat "$log" 2>/dev/null)"
    ;;

  instalar_remover)
    limpar_registo
    wine "$RAVOQT_EXE" --instalar >/dev/null 2>&1 &
    esperar_fim 60 $! >/dev/null
    [ $? -ne 124 ] || falhar "--instalar showed something and waited (no dialog expected)"
    for m in "${menus[@]}"; do
      valor=$(wine reg query "$m" 2>/dev/null | tr -d '\r')
      grep -qi 'ravoqt.exe" "%[1V]"' <<<"$valor" || falhar "$m: $valor"
    done
    valor=$(wine reg query "$arranque" /v ravoQT 2>/dev/null | tr -d '\r')
    grep -qi 'ravoqt.exe" --fundo' <<<"$valor" || falhar "autostart: $valor"
    wine "$RAVOQT_EXE" --remover >/dev/null 2>&1
    codigo=$?
    [ "$codigo" -eq 0 ] || falhar "--remover ended with $codigo"
    for m in "${menus[@]}"; do registo_tem "$m" && falhar "$m is still there"; done
    registo_tem "$arranque" ravoQT && falhar "the autostart value is still there"
    true
    ;;

  mutex_ocupado)
    # Another program holds the single-instance mutex and no instance answers: the start gives up
    # and says why, in the log and in a message box (a program started from a menu has no console).
    mkdir -p "$(dirname "$log")" && rm -f "$log"
    pronto=$(mktemp -u /tmp/ravoqt-mutex-XXXXXX)
    wine "$RAVOQT_AJUDANTE" mutex "$(winepath -w "$pronto" 2>/dev/null | tr -d '\r')" 90 \
      >/dev/null 2>&1 &
    dono=$!
    for ((i = 0; i < 300; i++)); do
      [ -e "$pronto" ] && break
      sleep 0.1
    done
    [ -e "$pronto" ] || falhar "the helper did not take the mutex"
    wine "$RAVOQT_EXE" >/dev/null 2>&1 &
    pid=$!
    texto=$(wine "$RAVOQT_DIALOGO" procurar ravoQT 60 | tr -d '\r') || {
      kill "$pid" "$dono" 2>/dev/null
      falhar "no message box appeared"
    }
    grep -qE "não arrancou|did not start" <<<"$texto" ||
      falhar "the message does not say it did not start: $texto"
    wine "$RAVOQT_DIALOGO" fechar ravoQT >/dev/null
    esperar_fim 30 "$pid"
    codigo=$?
    kill "$dono" 2>/dev/null
    rm -f "$pronto"
    [ "$codigo" -ne 0 ] && [ "$codigo" -ne 124 ] || falhar "exit status $codigo (expected non-zero)"
    grep -qE '^[0-9]+ ravoQT não arrancou: ' "$log" || falhar "no log line: $(cat "$log" 2>/dev/null)"
    ;;

  segunda)
    # A first start that cannot run (no runtime) gives the instance up before its message: later
    # starts made while the user reads it do their own work instead of handing it to a program
    # that can no longer act on it (an uninstaller's --remover above all).
    limpar_registo
    wine "$RAVOQT_EXE" >/dev/null 2>&1 &
    pid=$!
    wine "$RAVOQT_DIALOGO" procurar ravoQT 60 >/dev/null || {
      kill "$pid" 2>/dev/null
      falhar "the first start showed no message"
    }
    wine "$RAVOQT_EXE" --instalar >/dev/null 2>&1 &
    esperar_fim 60 $!
    codigo=$?
    [ "$codigo" -eq 0 ] || falhar "--instalar during the message ended with $codigo"
    registo_tem "$arranque" ravoQT || falhar "--instalar during the message installed nothing"
    wine "$RAVOQT_EXE" --remover >/dev/null 2>&1 &
    esperar_fim 60 $!
    codigo=$?
    [ "$codigo" -eq 0 ] || falhar "--remover during the message ended with $codigo"
    for m in "${menus[@]}"; do registo_tem "$m" && falhar "$m is still there after --remover"; done
    registo_tem "$arranque" ravoQT && falhar "--remover during the message left the autostart value"
    # A plain later start cannot run either, and says so itself.
    wine "$RAVOQT_EXE" 'C:\windows' >/dev/null 2>&1 &
    segundo=$!
    for ((i = 0; i < 300; i++)); do
      abertos=$(wine "$RAVOQT_DIALOGO" contar ravoQT | tr -d '\r')
      [ "$abertos" = 2 ] && break
      sleep 0.1
    done
    wine "$RAVOQT_DIALOGO" fechar ravoQT >/dev/null
    esperar_fim 30 "$pid" >/dev/null
    esperar_fim 30 "$segundo" >/dev/null
    [ "$abertos" = 2 ] || falhar "$abertos message boxes were open (expected one per start)"
    ;;

  linha_de_comando)
    # --help lists every switch; --sair with nothing running ends at once, starting nothing.
    saida=$(wine "$RAVOQT_EXE" --help 2>/dev/null | tr -d '\r')
    for chave in --fundo --instalar --remover --sair --version --help; do
      grep -q -- "^  $chave " <<<"$saida" || falhar "--help does not list $chave: $saida"
    done
    wine "$RAVOQT_EXE" --sair >/dev/null 2>&1 &
    esperar_fim 30 $!
    codigo=$?
    [ "$codigo" -eq 0 ] || falhar "--sair with nothing running ended with $codigo"
    ;;

  instalador)
    programas="$local_appdata/Programs/ravoQT"
    menu_iniciar=$(linux "$(ambiente APPDATA)")/Microsoft/Windows/Start\ Menu/Programs
    rm -rf "$local_appdata/ravoQT"
    wine "$RAVOQT_INSTALADOR" /S >/dev/null 2>&1
    codigo=$?
    [ "$codigo" -eq 0 ] || falhar "silent install ended with $codigo"
    for f in ravoqt.exe WebView2Loader.dll uninstall.exe; do
      [ -f "$programas/$f" ] || falhar "$f was not installed"
    done
    [ -f "$menu_iniciar/ravoQT.lnk" ] || falhar "no Start-menu shortcut"
    [ -d "$local_appdata/ravoQT" ] || falhar "the log folder was not created"
    valor=$(wine reg query "$desinstalar" 2>/dev/null | tr -d '\r')
    grep -qF "$RAVOQT_VERSAO" <<<"$valor" || falhar "uninstall entry: $valor"
    grep -qi 'UninstallString.*uninstall\.exe' <<<"$valor" || falhar "uninstall entry: $valor"
    saida=$(wine "$programas/ravoqt.exe" --version 2>/dev/null | tr -d '\r')
    [ "$saida" = "ravoQT $RAVOQT_VERSAO" ] || falhar "the installed program printed '$saida'"
    # The program's own integration ran (without a runtime, --instalar still does its work).
    for ((i = 0; i < 300; i++)); do registo_tem "$arranque" ravoQT && break; sleep 0.1; done
    registo_tem "$arranque" ravoQT || falhar "the installation did not run --instalar"

    wine "$programas/uninstall.exe" /S >/dev/null 2>&1
    # The silent uninstaller returns before it has finished (it runs again from %TEMP%).
    for ((i = 0; i < 300; i++)); do [ -e "$programas" ] || break; sleep 0.1; done
    [ -e "$programas" ] && falhar "the program folder is still there: $(ls "$programas")"
    [ -e "$menu_iniciar/ravoQT.lnk" ] && falhar "the shortcut is still there"
    [ -e "$local_appdata/ravoQT" ] && falhar "the log folder is still there"
    registo_tem "$desinstalar" && falhar "the uninstall entry is still there"
    registo_tem "$arranque" ravoQT && falhar "the autostart value is still there"
    true
    ;;

  atualizar)
    # An update from end to end, as the program runs it: the installed ravoQT (played by the
    # helper, put in place of ravoqt.exe, at version 0.0.1) checks a document on the local HTTPS
    # server (the https fixture), downloads the release over WinHTTP, verifies its minisign
    # signature (a key made now), starts the installer in passive update mode and quits when
    # asked; the installer replaces it and starts the new version, which, without a WebView2
    # Runtime here, shows its message. Before that: a tampered release is refused with nothing
    # started, and an old version that does not quit is started again with nothing replaced.
    [ -f "${RAVOQT_PASTA_HTTPS:-}/portas" ] || falhar "the https fixture did not run"
    porta=$(sed -n 's/^confiavel=//p' "$RAVOQT_PASTA_HTTPS/portas")
    programas="$local_appdata/Programs/ravoQT"
    programa_win="$(ambiente LOCALAPPDATA)\Programs\ravoQT\ravoqt.exe"
    rm -rf "$programas" "$local_appdata/ravoQT/atualizacao"
    wine "$RAVOQT_INSTALADOR" /S >/dev/null 2>&1 || falhar "the first install failed"
    for ((i = 0; i < 300; i++)); do registo_tem "$arranque" ravoQT && break; sleep 0.1; done
    # The user has since taken the integration away: an update must not bring it back.
    wine "$programas/ravoqt.exe" --remover >/dev/null 2>&1
    registo_tem "$arranque" ravoQT && falhar "--remover left the autostart value"

    # The release: the installer, signed as `make release` signs (version and file name in the
    # trusted comment), a copy with one byte changed under the same name, and a document each.
    trabalho=$(mktemp -d)
    trap 'rm -rf "$trabalho"' EXIT
    nome="ravoqt-$RAVOQT_VERSAO-setup.exe"
    servidos="$RAVOQT_PASTA_HTTPS/ficheiros"
    mkdir -p "$servidos/adulterado"
    cp "$RAVOQT_INSTALADOR" "$servidos/$nome"
    minisign -G -W -p "$trabalho/chave.pub" -s "$trabalho/chave.key" >/dev/null 2>&1 ||
      falhar "minisign -G"
    minisign -S -s "$trabalho/chave.key" -m "$servidos/$nome" -x "$trabalho/assinatura" \
      -t "$(printf 'version:%s\tfile:%s' "$RAVOQT_VERSAO" "$nome")" >/dev/null 2>&1 ||
      falhar "minisign -S"
    cp "$servidos/$nome" "$servidos/adulterado/$nome"
    printf '\x00' | dd of="$servidos/adulterado/$nome" bs=1 seek=100000 conv=notrunc 2>/dev/null
    cmp -s "$servidos/$nome" "$servidos/adulterado/$nome" && falhar "the tampered copy is the same"
    for documento in bom:ficheiros adulterado:ficheiros/adulterado; do
      /usr/bin/python3 - "$servidos/${documento%%:*}.json" "$RAVOQT_VERSAO" \
        "https://localhost:$porta/${documento#*:}/$nome" "$trabalho/assinatura" <<'PY'
import json, sys
saida, versao, endereco, assinatura = sys.argv[1:]
with open(assinatura) as f:
    texto = f.read()
json.dump({"version": versao, "notes": "test", "pub_date": "2026-01-01T00:00:00Z",
           "platforms": {"windows-x86_64": {"url": endereco, "signature": texto}}},
          open(saida, "w"))
PY
    done
    chave=$(base64 -w0 "$trabalho/chave.pub")
    documento_bom="https://localhost:$porta/ficheiros/bom.json"
    documento_adulterado="https://localhost:$porta/ficheiros/adulterado.json"
    saida="$trabalho/ajudante.log"
    ajudante() { # the helper, as the installed program, with what it logged shown on a failure
      wine "$programa_win" "$@" >"$saida" 2>&1 &
      local pid=$!
      esperar_fim 90 "$pid"
      local codigo=$?
      [ "$codigo" -eq 0 ] || { cat "$saida" >&2; return "$codigo"; }
    }

    cp "$RAVOQT_AJUDANTE_ATUALIZACAO" "$programas/ravoqt.exe"
    ajudante recusar "$documento_adulterado" "$chave" ||
      falhar "the tampered release was not refused cleanly (status $?)"
    grep -q "verificação falhou" "$saida" || falhar "the refusal was not the signature's: $(cat "$saida")"
    cmp -s "$RAVOQT_AJUDANTE_ATUALIZACAO" "$programas/ravoqt.exe" ||
      falhar "a tampered release changed the installation"

    export RAVOQT_MARCA_ARRANQUE
    RAVOQT_MARCA_ARRANQUE=$(winepath -w "$trabalho/marca" 2>/dev/null | tr -d '\r')
    ajudante atualizar "$documento_bom" "$chave" teimoso ||
      falhar "the update of an old version that does not quit went wrong (status $?)"
    for ((i = 0; i < 100; i++)); do [ -s "$trabalho/marca" ] && break; sleep 0.1; done
    [ -s "$trabalho/marca" ] || falhar "the failed update did not start the old version again"
    cmp -s "$RAVOQT_AJUDANTE_ATUALIZACAO" "$programas/ravoqt.exe" ||
      falhar "files were replaced while the old version still ran"

    ajudante atualizar "$documento_bom" "$chave" ||
      falhar "the update did not go through (status $?: 12-13 no offer, 14 refused, 15 events, 16 never asked to quit)"
    grep -q "assinatura verificada" "$saida" || falhar "no verified signature: $(cat "$saida")"
    texto=$(wine "$RAVOQT_DIALOGO" procurar ravoQT 90 | tr -d '\r') ||
      falhar "the new version was not started after the install"
    grep -q "WebView2 Runtime" <<<"$texto" || falhar "an unexpected message: $texto"
    wine "$RAVOQT_DIALOGO" fechar ravoQT >/dev/null
    saida_versao=$(wine "$programas/ravoqt.exe" --version 2>/dev/null | tr -d '\r')
    [ "$saida_versao" = "ravoQT $RAVOQT_VERSAO" ] ||
      falhar "the installed program printed '$saida_versao'"
    registo_tem "$arranque" ravoQT && falhar "the update brought the autostart value back"

    wine "$programas/uninstall.exe" /S >/dev/null 2>&1
    for ((i = 0; i < 300; i++)); do [ -e "$programas" ] || break; sleep 0.1; done
    true
    ;;

  *)
    falhar "unknown case"
    ;;
esac
echo "ok [$caso]"
