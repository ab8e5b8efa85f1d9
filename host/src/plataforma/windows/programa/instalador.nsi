; The per-user installer of the Windows program (NSIS 3, Unicode, 64-bit stub).
;
;   makensis -DVERSAO=0.2.1 -DPROGRAMA=<ravoqt.exe> -DCARREGADOR=<WebView2Loader.dll>
;            -DICONE=<ravoqt.ico> -DSAIDA=<setup.exe> [-DASSINAR=<command>] instalador.nsi
;
; ASSINAR, when given, is a command that signs the file named by its one argument in place: it
; signs the uninstaller before it is packed and the installer once it is written.
;
; Modes: interactive (progress, then a finish page that can start ravoQT); /S silent; /P passive
; (progress only, no questions, closes by itself: what updates use). No elevation: everything goes
; under the user's own folders and HKCU. The file-manager entries and autostart are written by the
; program itself ("--instalar") and removed by it ("--remover").
;
; /ATUALIZAR marks the updater's run (with /P): the running ravoQT is asked to quit, the files are
; replaced, and ravoQT is started again at the end with its window, as a restart would; the
; Explorer integration stays as the user left it ("--instalar" is not run). Should the old ravoQT
; not quit, nothing is replaced and it is started again, so that an update never leaves the user
; without it.

Unicode true
Target amd64-unicode
RequestExecutionLevel user
ManifestDPIAware true
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"

!define PRODUTO "ravoQT"
!define FABRICANTE "Tinlex"
!define CHAVE_DESINSTALAR "Software\Microsoft\Windows\CurrentVersion\Uninstall\ravoQT"
; The program's window class and the message that asks a running ravoQT to quit.
!define CLASSE_JANELA "ravoQT.Janela"
!define MENSAGEM_SAIR "ravoQT.sair"

Name "${PRODUTO}"
OutFile "${SAIDA}"
!ifdef ASSINAR
  !uninstfinalize '${ASSINAR} "%1"' = 0
  !finalize '${ASSINAR} "%1"' = 0
!endif
InstallDir "$LOCALAPPDATA\Programs\ravoQT"
BrandingText "${PRODUTO} ${VERSAO}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VERSAO}.0"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUTO}"
VIAddVersionKey /LANG=0 "CompanyName" "${FABRICANTE}"
VIAddVersionKey /LANG=0 "LegalCopyright" "© ${FABRICANTE}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUTO} ${VERSAO}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSAO}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSAO}"

!define MUI_ICON "${ICONE}"
!define MUI_UNICON "${ICONE}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\ravoqt.exe"
; Passive: the progress page only (skipping it would skip the installation itself), closed by
; itself at the end, and no finish page.
!insertmacro MUI_PAGE_INSTFILES
!define MUI_PAGE_CUSTOMFUNCTION_PRE saltar_se_passivo
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Portuguese"

LangString TEXTO_A_FECHAR ${LANG_ENGLISH} "ravoQT is running and did not close. Close it from its tray icon (Sair) and press Retry."
LangString TEXTO_A_FECHAR ${LANG_PORTUGUESE} "O ravoQT está aberto e não fechou. Feche-o no ícone da área de notificação (Sair) e carregue em Repetir."
LangString NOME_ATALHO ${LANG_ENGLISH} "ravoQT"
LangString NOME_ATALHO ${LANG_PORTUGUESE} "ravoQT"

Var passivo
Var atualizar
Var livre

; Asks a running ravoQT to quit and waits (up to about 10 s) until its window is gone and its
; executable can be replaced. Sets $livre to 1 when it is free, 0 when it is still running.
!macro PEDIR_PARA_SAIR un
Function ${un}pedir_para_sair
  System::Call 'user32::RegisterWindowMessageW(w "${MENSAGEM_SAIR}") i .r1'
  StrCpy $livre 0
  StrCpy $2 0
  ${Do}
    FindWindow $0 "${CLASSE_JANELA}"
    ${If} $0 = 0
      ${IfNot} ${FileExists} "$INSTDIR\ravoqt.exe"
        StrCpy $livre 1
        ${Break}
      ${EndIf}
      ClearErrors
      FileOpen $0 "$INSTDIR\ravoqt.exe" a
      ${IfNot} ${Errors}
        FileClose $0
        StrCpy $livre 1
        ${Break}
      ${EndIf}
    ${Else}
      System::Call 'user32::PostMessageW(p r0, i r1, p 0, p 0)'
    ${EndIf}
    IntOp $2 $2 + 1
    ${If} $2 > 50
      ${Break}
    ${EndIf}
    Sleep 200
  ${Loop}
FunctionEnd
!macroend
!insertmacro PEDIR_PARA_SAIR ""
!insertmacro PEDIR_PARA_SAIR "un."

Function .onInit
  SetShellVarContext current
  StrCpy $passivo 0
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/P" $R1
  ${IfNot} ${Errors}
    StrCpy $passivo 1
    SetAutoClose true
  ${EndIf}
  StrCpy $atualizar 0
  ClearErrors
  ${GetOptions} $R0 "/ATUALIZAR" $R1
  ${IfNot} ${Errors}
    StrCpy $atualizar 1
  ${EndIf}
FunctionEnd

Function saltar_se_passivo
  ${If} $passivo = 1
    Abort
  ${EndIf}
FunctionEnd

Section "ravoQT"
  SetOutPath "$INSTDIR"
  ; A running ravoQT holds its executable: ask it to quit instead of failing on a locked file.
  ${Do}
    Call pedir_para_sair
    ${If} $livre = 1
      ${Break}
    ${EndIf}
    ${If} ${Silent}
    ${OrIf} $passivo = 1
      ${If} $atualizar = 1
      ${AndIf} ${FileExists} "$INSTDIR\ravoqt.exe"
        Exec '"$INSTDIR\ravoqt.exe"'
      ${EndIf}
      SetErrorLevel 2
      Quit
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(TEXTO_A_FECHAR)" IDRETRY +2
    Quit
  ${Loop}

  File "/oname=ravoqt.exe" "${PROGRAMA}"
  File "/oname=WebView2Loader.dll" "${CARREGADOR}"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ; The log folder: the program writes its log only where the installation made room for it.
  CreateDirectory "$LOCALAPPDATA\ravoQT"
  CreateShortcut "$SMPROGRAMS\$(NOME_ATALHO).lnk" "$INSTDIR\ravoqt.exe" "" "$INSTDIR\ravoqt.exe" 0

  WriteRegStr HKCU "${CHAVE_DESINSTALAR}" "DisplayName" "${PRODUTO}"
  WriteRegStr HKCU "${CHAVE_DESINSTALAR}" "DisplayVersion" "${VERSAO}"
  WriteRegStr HKCU "${CHAVE_DESINSTALAR}" "Publisher" "${FABRICANTE}"
  WriteRegStr HKCU "${CHAVE_DESINSTALAR}" "DisplayIcon" '"$INSTDIR\ravoqt.exe",0'
  WriteRegStr HKCU "${CHAVE_DESINSTALAR}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${CHAVE_DESINSTALAR}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${CHAVE_DESINSTALAR}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${CHAVE_DESINSTALAR}" "NoModify" 1
  WriteRegDWORD HKCU "${CHAVE_DESINSTALAR}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKCU "${CHAVE_DESINSTALAR}" "EstimatedSize" "$0"

  ${If} $atualizar = 1
    ; The new version takes the old one's place, window shown.
    Exec '"$INSTDIR\ravoqt.exe"'
  ${Else}
    ; Explorer's entries and start at sign-in, written by the program; it then stays in the tray.
    Exec '"$INSTDIR\ravoqt.exe" --instalar'
  ${EndIf}
SectionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

Section "Uninstall"
  ; The program takes its own entries away (a running ravoQT does it and quits).
  ExecWait '"$INSTDIR\ravoqt.exe" --remover'
  Call un.pedir_para_sair

  Delete "$SMPROGRAMS\$(NOME_ATALHO).lnk"
  DeleteRegKey HKCU "${CHAVE_DESINSTALAR}"
  ; The log and the web view's data.
  RMDir /r "$LOCALAPPDATA\ravoQT"
  ; The program's folder goes last: its disappearance means the uninstallation is complete.
  Delete "$INSTDIR\ravoqt.exe"
  Delete "$INSTDIR\WebView2Loader.dll"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd
