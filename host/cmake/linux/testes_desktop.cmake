# The desktop end-to-end tests, driven through the program's test hooks (included by
# host/linux.cmake when those are built in). A new case of a script is registered by adding its
# caso_<name> function to the script; a new script gets a block below.
set(RAVOQT_E2E ${CMAKE_CURRENT_SOURCE_DIR}/tests/linux)
# In the sanitizer build (ferramentas/asan.sh) each desktop test runs through sanitizadores.sh,
# which fails it on a report from any of the program's processes.
set(RAVOQT_E2E_PREFIXO "")
if(RAVOQT_SANITIZADORES)
  set(RAVOQT_E2E_PREFIXO ${RAVOQT_E2E}/sanitizadores.sh)
endif()
# The cases of a desktop test script, as the script itself lists them: one per caso_<name>
# function (its CASOS). Read again whenever the script changes.
function(ravoqt_casos script saida)
  file(STRINGS ${script} linhas REGEX "^def caso_[a-z0-9_]+\\(")
  set(casos)
  foreach(linha IN LISTS linhas)
    string(REGEX REPLACE "^def caso_([a-z0-9_]+)\\(.*" "\\1" caso "${linha}")
    list(APPEND casos ${caso})
  endforeach()
  if(NOT casos)
    message(FATAL_ERROR "${script} lists no cases")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${script})
  set(${saida} ${casos} PARENT_SCOPE)
endfunction()
ravoqt_casos(${RAVOQT_E2E}/janela.py RAVOQT_CASOS_JANELA)
foreach(caso IN LISTS RAVOQT_CASOS_JANELA)
  add_test(NAME linux_janela_${caso}
           COMMAND ${RAVOQT_E2E_PREFIXO} ${RAVOQT_E2E}/ambiente.sh
                   python3 ${RAVOQT_E2E}/janela.py ${caso})
  set_tests_properties(linux_janela_${caso} PROPERTIES
    TIMEOUT 120
    LABELS desktop
    ENVIRONMENT "RAVOQT_EXECUTAVEL=$<TARGET_FILE:ravoqt>;RAVOQT_ARTEFACTOS=${CMAKE_BINARY_DIR}/artefactos")
endforeach()
# A folder of 100 000 entries takes its time to make and list on a busy machine.
set_tests_properties(linux_janela_ficheiros_hostis PROPERTIES
  TIMEOUT 240
  ENVIRONMENT "RAVOQT_EXECUTAVEL=$<TARGET_FILE:ravoqt>;RAVOQT_ARTEFACTOS=${CMAKE_BINARY_DIR}/artefactos;AMBIENTE_LIMITE=220")
# The global shortcut, the capture, the tray and the integration, end to end (Debian's python3:
# the tests use its GTK and D-Bus bindings).
ravoqt_casos(${RAVOQT_E2E}/captura.py RAVOQT_CASOS_CAPTURA)
foreach(caso IN LISTS RAVOQT_CASOS_CAPTURA)
  add_test(NAME linux_captura_${caso}
           COMMAND ${RAVOQT_E2E_PREFIXO} ${RAVOQT_E2E}/ambiente.sh
                   /usr/bin/python3 ${RAVOQT_E2E}/captura.py ${caso})
  set_tests_properties(linux_captura_${caso} PROPERTIES
    TIMEOUT 120
    LABELS desktop
    ENVIRONMENT "RAVOQT_EXECUTAVEL=$<TARGET_FILE:ravoqt>")
endforeach()

# What a screen reader reads of the window, through AT-SPI (Debian's python3 and its Atspi).
add_test(NAME linux_acessibilidade_leitor
         COMMAND ${RAVOQT_E2E_PREFIXO} ${RAVOQT_E2E}/ambiente.sh
                 /usr/bin/python3 ${RAVOQT_E2E}/acessibilidade.py leitor)
set_tests_properties(linux_acessibilidade_leitor PROPERTIES
  TIMEOUT 120
  LABELS desktop
  ENVIRONMENT "RAVOQT_EXECUTAVEL=$<TARGET_FILE:ravoqt>")

# The capture in a Wayland session, under a real headless Sway (its own harness: see the script).
ravoqt_casos(${RAVOQT_E2E}/wayland_sway.py RAVOQT_CASOS_SWAY)
foreach(caso IN LISTS RAVOQT_CASOS_SWAY)
  add_test(NAME linux_wayland_sway_${caso}
           COMMAND ${RAVOQT_E2E_PREFIXO} /usr/bin/python3 ${RAVOQT_E2E}/wayland_sway.py ${caso})
  set_tests_properties(linux_wayland_sway_${caso} PROPERTIES
    TIMEOUT 120
    LABELS desktop
    ENVIRONMENT "RAVOQT_EXECUTAVEL=$<TARGET_FILE:ravoqt>")
endforeach()

# The capture in a KDE Plasma session, under a real headless KWin with KDE's desktop portal.
ravoqt_casos(${RAVOQT_E2E}/wayland_kwin.py RAVOQT_CASOS_KWIN)
foreach(caso IN LISTS RAVOQT_CASOS_KWIN)
  add_test(NAME linux_wayland_kwin_${caso}
           COMMAND ${RAVOQT_E2E_PREFIXO} /usr/bin/python3 ${RAVOQT_E2E}/wayland_kwin.py ${caso})
  set_tests_properties(linux_wayland_kwin_${caso} PROPERTIES
    TIMEOUT 120
    LABELS desktop
    ENVIRONMENT "RAVOQT_EXECUTAVEL=$<TARGET_FILE:ravoqt>")
endforeach()

# The capture in a GNOME session, under a real headless Mutter (its own harness: see the script).
ravoqt_casos(${RAVOQT_E2E}/wayland_mutter.py RAVOQT_CASOS_MUTTER)
foreach(caso IN LISTS RAVOQT_CASOS_MUTTER)
  add_test(NAME linux_wayland_mutter_${caso}
           COMMAND ${RAVOQT_E2E_PREFIXO} /usr/bin/python3 ${RAVOQT_E2E}/wayland_mutter.py ${caso})
  set_tests_properties(linux_wayland_mutter_${caso} PROPERTIES
    TIMEOUT 120
    LABELS desktop
    ENVIRONMENT "RAVOQT_EXECUTAVEL=$<TARGET_FILE:ravoqt>")
endforeach()

# The desktop cases the asan suite runs against the sanitizer build: those that feed the host
# outside input (paths and messages from later starts, files of every kind, the channel's
# commands, the clipboard's text and HTML, byte-exact copies out). The rest (look, tray, shortcut
# grab, installation, updates) add time more than host code on hostile input; the silent
# clipboard owner's case races its second capture against the copy's short wait, which the
# slower build loses on a busy machine.
if(RAVOQT_SANITIZADORES)
  foreach(teste linux_janela_segunda_pasta linux_janela_segunda_csv linux_janela_segunda_remover
          linux_janela_ler_ficheiro linux_janela_politica linux_janela_ficheiros_hostis
          linux_janela_copia_nativa linux_janela_sair linux_captura_texto linux_captura_html
          linux_captura_nada linux_captura_texto_invalido linux_captura_copia_exata)
    set_property(TEST ${teste} APPEND PROPERTY LABELS desktop_asan)
  endforeach()
endif()

# The updater end to end: version A installed into a temporary prefix updates itself to version
# B over HTTPS from a local server (atualizacao.py). The set-up builds both versions once, with a
# key pair and a certificate authority made at test time, into build/host/atualizacao-teste; the
# update host built into them is localhost on a fixed port, which the cases take in turn.
set(RAVOQT_ATUALIZACAO_TESTE_PASTA ${CMAKE_BINARY_DIR}/atualizacao-teste)
set(RAVOQT_ATUALIZACAO_TESTE_VERSAO 99.0.0)
set(RAVOQT_ATUALIZACAO_TESTE_PORTA 47831)
add_test(NAME linux_atualizacao_preparar
         COMMAND ${RAVOQT_E2E}/atualizacao_preparar.sh ${RAVOQT_ATUALIZACAO_TESTE_PASTA}
                 ${CMAKE_CURRENT_SOURCE_DIR} ${RAVOQT_ATUALIZACAO_TESTE_VERSAO}
                 ${RAVOQT_ATUALIZACAO_TESTE_PORTA})
set_tests_properties(linux_atualizacao_preparar PROPERTIES
  FIXTURES_SETUP atualizacao
  TIMEOUT 2400
  LABELS desktop)
foreach(caso instalar adulterado parado fechado)
  add_test(NAME linux_atualizacao_${caso}
           COMMAND ${RAVOQT_E2E}/ambiente.sh python3 ${RAVOQT_E2E}/atualizacao.py ${caso})
  set_tests_properties(linux_atualizacao_${caso} PROPERTIES
    FIXTURES_REQUIRED atualizacao
    RESOURCE_LOCK porta_atualizacao
    TIMEOUT 200
    LABELS desktop
    ENVIRONMENT "RAVOQT_ATUALIZACAO_PASTA=${RAVOQT_ATUALIZACAO_TESTE_PASTA};RAVOQT_ATUALIZACAO_VERSAO=${RAVOQT_ATUALIZACAO_TESTE_VERSAO};RAVOQT_ATUALIZACAO_PORTA=${RAVOQT_ATUALIZACAO_TESTE_PORTA};AMBIENTE_LIMITE=180")
endforeach()
