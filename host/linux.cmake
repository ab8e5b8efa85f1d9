# Linux desktop: GTK3, WebKitGTK 4.1, X11 or Wayland, AppIndicator.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LINUX_UI REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1 x11 xtst ayatana-appindicator3-0.1 libbrotlienc libbrotlidec)
# The updater: HTTPS transport and unpacking of a release.
pkg_check_modules(LINUX_ATUALIZACAO REQUIRED IMPORTED_TARGET libcurl libarchive)

file(GLOB RAVOQT_LINUX_FONTES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/plataforma/linux/*.cpp)
list(FILTER RAVOQT_LINUX_FONTES EXCLUDE REGEX ".*/main\\.cpp$")
list(REMOVE_ITEM RAVOQT_LINUX_FONTES ${RAVOQT_SISTEMA_FONTES})
# The embedded page's files and the bridge script, shared with the Windows program.
add_library(ravoqt_linux STATIC ${RAVOQT_LINUX_FONTES}
  ${CMAKE_CURRENT_SOURCE_DIR}/src/pagina/recursos.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/pagina/script_ponte.cpp)
target_link_libraries(ravoqt_linux PUBLIC ravoqt_nucleo PkgConfig::LINUX_UI PkgConfig::LINUX_ATUALIZACAO)

# Wayland sessions: the clipboard through data control and Ctrl+C through a virtual keyboard,
# spoken on a connection of our own. The client code is generated from the protocols' XML at build
# time (host/protocolos/wayland/README.md says where each file comes from).
pkg_check_modules(LINUX_WAYLAND REQUIRED IMPORTED_TARGET wayland-client xkbcommon)
find_program(WAYLAND_SCANNER wayland-scanner REQUIRED)
set(RAVOQT_PROTOCOLOS_WAYLAND
  ${CMAKE_CURRENT_SOURCE_DIR}/protocolos/wayland/wlr-data-control-unstable-v1.xml
  ${CMAKE_CURRENT_SOURCE_DIR}/protocolos/wayland/virtual-keyboard-unstable-v1.xml)
set(RAVOQT_WAYLAND_GERADO ${CMAKE_CURRENT_BINARY_DIR}/gerado/wayland)
file(MAKE_DIRECTORY ${RAVOQT_WAYLAND_GERADO})
set(RAVOQT_WAYLAND_FONTES_GERADAS "")
foreach(xml ${RAVOQT_PROTOCOLOS_WAYLAND})
  get_filename_component(nome ${xml} NAME_WE)
  add_custom_command(
    OUTPUT ${RAVOQT_WAYLAND_GERADO}/${nome}-client-protocol.h ${RAVOQT_WAYLAND_GERADO}/${nome}-protocol.c
    COMMAND ${WAYLAND_SCANNER} client-header ${xml} ${RAVOQT_WAYLAND_GERADO}/${nome}-client-protocol.h
    COMMAND ${WAYLAND_SCANNER} private-code ${xml} ${RAVOQT_WAYLAND_GERADO}/${nome}-protocol.c
    DEPENDS ${xml}
    VERBATIM)
  list(APPEND RAVOQT_WAYLAND_FONTES_GERADAS ${RAVOQT_WAYLAND_GERADO}/${nome}-protocol.c
       ${RAVOQT_WAYLAND_GERADO}/${nome}-client-protocol.h)
endforeach()
file(GLOB RAVOQT_WAYLAND_FONTES CONFIGURE_DEPENDS
     ${CMAKE_CURRENT_SOURCE_DIR}/src/plataforma/linux/wayland/*.cpp)
target_sources(ravoqt_linux PRIVATE ${RAVOQT_WAYLAND_FONTES} ${RAVOQT_WAYLAND_FONTES_GERADAS})
target_include_directories(ravoqt_linux PRIVATE ${RAVOQT_WAYLAND_GERADO})
target_link_libraries(ravoqt_linux PUBLIC PkgConfig::LINUX_WAYLAND)

# The test hooks (the probe that runs script in the page on SIGUSR1, the shortened Win+Z watcher
# pause) are kept out of a release build: on by default in the development and test build
# (RelWithDebInfo, Debug), off in a Release build unless asked for. The switch lives in a
# generated header, so flipping it recompiles only the files that use it.
if(CMAKE_BUILD_TYPE STREQUAL "Release")
  set(RAVOQT_GANCHOS_TESTE_OMISSAO OFF)
else()
  set(RAVOQT_GANCHOS_TESTE_OMISSAO ON)
endif()
option(RAVOQT_GANCHOS_TESTE "Build the desktop tests' hooks into the program"
       ${RAVOQT_GANCHOS_TESTE_OMISSAO})
if(RAVOQT_GANCHOS_TESTE)
  set(RAVOQT_GANCHOS_TESTE_VALOR 1)
else()
  set(RAVOQT_GANCHOS_TESTE_VALOR 0)
endif()
# A test build may trust one more certificate authority for updates (a PEM file, made by the
# update tests at that path). It is compiled in, never read from the environment, and only into a
# build with the test hooks: an installed release build trusts the system's store alone.
set(RAVOQT_ATUALIZACAO_CA_TESTE "" CACHE FILEPATH
    "Test builds only: PEM file of an extra authority trusted for updates")
set(RAVOQT_CA_TESTE_LINHA "")
if(RAVOQT_ATUALIZACAO_CA_TESTE)
  if(NOT RAVOQT_GANCHOS_TESTE)
    message(FATAL_ERROR "RAVOQT_ATUALIZACAO_CA_TESTE needs RAVOQT_GANCHOS_TESTE (a test build)")
  endif()
  set(RAVOQT_CA_TESTE_LINHA "#define RAVOQT_ATUALIZACAO_CA_TESTE \"${RAVOQT_ATUALIZACAO_CA_TESTE}\"\n")
endif()
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/gerado/ravoqt_ganchos.hpp
     CONTENT "#pragma once\n\n#define RAVOQT_GANCHOS_TESTE ${RAVOQT_GANCHOS_TESTE_VALOR}\n${RAVOQT_CA_TESTE_LINHA}")
target_include_directories(ravoqt_linux PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/gerado)

# The page's build (page/dist), Brotli-compressed into a generated source at build time. The glob
# is re-checked on every build, so a new page build is embedded again.
pkg_check_modules(BROTLI_ENC REQUIRED IMPORTED_TARGET libbrotlienc)
add_executable(ravoqt_embutir ${CMAKE_CURRENT_SOURCE_DIR}/ferramentas/embutir.cpp)
target_link_libraries(ravoqt_embutir PRIVATE PkgConfig::BROTLI_ENC)
set(RAVOQT_PAGINA ${CMAKE_CURRENT_SOURCE_DIR}/../page/dist CACHE PATH "The page's build folder")
file(GLOB_RECURSE RAVOQT_PAGINA_FICHEIROS CONFIGURE_DEPENDS ${RAVOQT_PAGINA}/*)
add_custom_command(
  OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/pagina_embutida.cpp
  COMMAND ravoqt_embutir ${RAVOQT_PAGINA} ${CMAKE_CURRENT_BINARY_DIR}/pagina_embutida.cpp
  DEPENDS ravoqt_embutir ${RAVOQT_PAGINA_FICHEIROS}
  COMMENT "A embutir a página (${RAVOQT_PAGINA})"
  VERBATIM)
add_library(ravoqt_pagina STATIC ${CMAKE_CURRENT_BINARY_DIR}/pagina_embutida.cpp)
target_include_directories(ravoqt_pagina PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)

# The program: `ravoqt` is a small launcher that hands a later start over to the running instance
# without loading GTK; the first start becomes `ravoqt-janela`, the full program, through exec.
add_executable(ravoqt_janela ${CMAKE_CURRENT_SOURCE_DIR}/src/plataforma/linux/main.cpp)
set_target_properties(ravoqt_janela PROPERTIES OUTPUT_NAME ravoqt-janela)
# The portable core calls the platform functions of ravoqt_linux (files, text): linked as a group.
target_link_libraries(ravoqt_janela PRIVATE ravoqt_linux ravoqt_pagina)
add_executable(ravoqt
  ${CMAKE_CURRENT_SOURCE_DIR}/src/plataforma/linux/lancador/main.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/plataforma/linux/instancia_unica.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/plataforma/linux/instalacao.cpp)
target_include_directories(ravoqt PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_compile_definitions(ravoqt PRIVATE RAVOQT_VERSAO="${PROJECT_VERSION}")
add_dependencies(ravoqt ravoqt_janela)
# The installed layout (plataforma/linux/instalacao.hpp): each version in a folder of its own
# under lib/ravoqt, the link lib/ravoqt/atual naming the one in use, and bin/ravoqt and the icon
# reaching it through that link, so that an update swaps the whole version in one rename(2).
# The menu entry names bin/ravoqt, which never changes.
set(RAVOQT_VERSAO_PASTA lib/ravoqt/${PROJECT_VERSION})
install(TARGETS ravoqt RUNTIME DESTINATION ${RAVOQT_VERSAO_PASTA}/bin)
install(TARGETS ravoqt_janela RUNTIME DESTINATION ${RAVOQT_VERSAO_PASTA}/libexec/ravoqt)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/icone/ravoqt.svg
        DESTINATION ${RAVOQT_VERSAO_PASTA}/share/icons/hicolor/scalable/apps)
install(CODE "
  set(raiz \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  # Each link is made under a new name and renamed over the old one: never a moment without it.
  function(ravoqt_ligar alvo ligacao)
    get_filename_component(pasta \"\${raiz}/\${ligacao}\" DIRECTORY)
    file(MAKE_DIRECTORY \"\${pasta}\")
    file(REMOVE \"\${raiz}/\${ligacao}.novo\")
    file(CREATE_LINK \"\${alvo}\" \"\${raiz}/\${ligacao}.novo\" SYMBOLIC)
    file(RENAME \"\${raiz}/\${ligacao}.novo\" \"\${raiz}/\${ligacao}\")
    message(STATUS \"Installing: \${raiz}/\${ligacao} -> \${alvo}\")
  endfunction()
  ravoqt_ligar(${PROJECT_VERSION} lib/ravoqt/atual)
  ravoqt_ligar(../lib/ravoqt/atual/bin/ravoqt bin/ravoqt)
  ravoqt_ligar(../../../../lib/ravoqt/atual/share/icons/hicolor/scalable/apps/ravoqt.svg
               share/icons/hicolor/scalable/apps/ravoqt.svg)
  set(RAVOQT_EXECUTAVEL \"\${CMAKE_INSTALL_PREFIX}/bin/ravoqt\")
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/src/plataforma/linux/ravoqt.desktop.in
                 \"\${raiz}/share/applications/pt.tinlex.ravoqt.desktop\" @ONLY)
  message(STATUS \"Installing: \${raiz}/share/applications/pt.tinlex.ravoqt.desktop\")
")
# The AppStream description software centres read (the release date honours SOURCE_DATE_EPOCH).
string(TIMESTAMP RAVOQT_DATA_VERSAO "%Y-%m-%d" UTC)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/src/plataforma/linux/pt.tinlex.ravoqt.metainfo.xml.in
               ${CMAKE_CURRENT_BINARY_DIR}/pt.tinlex.ravoqt.metainfo.xml @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/pt.tinlex.ravoqt.metainfo.xml DESTINATION share/metainfo)

# Linux desktop tests: unit tests of the platform layer (GoogleTest) and end-to-end tests of the
# real window under a virtual X server (host/tests/linux/ambiente.sh describes the harness).
enable_testing()
find_package(GTest REQUIRED)
include(GoogleTest)
file(GLOB RAVOQT_TESTES_LINUX CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/linux/*.cpp)
if(RAVOQT_TESTES_LINUX)
  add_executable(testes_linux ${RAVOQT_TESTES_LINUX})
  target_link_libraries(testes_linux PRIVATE ravoqt_linux
                                             ravoqt_pagina GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(testes_linux PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests
                                                 ${CMAKE_CURRENT_SOURCE_DIR}/tests/linux)
  target_compile_definitions(testes_linux PRIVATE
                             RAVOQT_TESTES_LINUX_PASTA="${CMAKE_CURRENT_SOURCE_DIR}/tests/linux")
  gtest_discover_tests(testes_linux DISCOVERY_MODE PRE_TEST PROPERTIES LABELS linux)
endif()
# The program names itself and its version, without touching a running instance.
string(REPLACE "." "\\." RAVOQT_VERSAO_REGEX "${PROJECT_VERSION}")
add_test(NAME ravoqt_versao COMMAND ravoqt --version)
set_tests_properties(ravoqt_versao PROPERTIES PASS_REGULAR_EXPRESSION "^ravoQT ${RAVOQT_VERSAO_REGEX}\n$")
# --help prints the usage in the user's language and starts nothing (no display is needed).
foreach(idioma pt_PT.UTF-8 en_US.UTF-8)
  add_test(NAME ravoqt_ajuda_${idioma} COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY
           --unset=LC_ALL --unset=LC_MESSAGES LANG=${idioma} $<TARGET_FILE:ravoqt> --fundo --help)
endforeach()
set_tests_properties(ravoqt_ajuda_pt_PT.UTF-8 PROPERTIES
  PASS_REGULAR_EXPRESSION "^Uso: ravoqt \\[OPÇÃO\\] \\[CAMINHO\\.\\.\\.\\]\n.*  --sair  .*  --help  ")
# The English help names the tray's entry as the English tray shows it.
set_tests_properties(ravoqt_ajuda_en_US.UTF-8 PROPERTIES
  PASS_REGULAR_EXPRESSION "^Usage: ravoqt \\[OPTION\\] \\[PATH\\.\\.\\.\\]\n.*  --sair  [^\n]*\"Quit\".*  --help  ")

# The Debian package (`make deb`), installed with dpkg, run, and removed again. It builds the
# release tree build/deb/host once; later runs build only what changed. Needs root (else skipped).
if(NOT RAVOQT_SANITIZADORES AND NOT RAVOQT_FUZZ)
  add_test(NAME linux_pacote_deb
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/linux/pacote_deb.sh ${CMAKE_CURRENT_SOURCE_DIR}/..)
  set_tests_properties(linux_pacote_deb PROPERTIES
    SKIP_RETURN_CODE 77
    RESOURCE_LOCK pacote_deb
    TIMEOUT 1200
    LABELS pacote)
endif()

# The programs as shipped (Release, RelWithDebInfo) are hardened.
if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo)$" AND NOT RAVOQT_SANITIZADORES
   AND NOT RAVOQT_FUZZ)
  add_test(NAME linux_endurecimento
           COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/linux/endurecimento.py
                   $<TARGET_FILE:ravoqt> $<TARGET_FILE:ravoqt_janela>)
  set_tests_properties(linux_endurecimento PROPERTIES LABELS linux)
endif()

# The sanitizer build's desktop tests fail on any report, even from a process whose exit status
# no one checks (host/tests/linux/sanitizadores.sh): shown with a program that goes wrong on purpose.
if(RAVOQT_SANITIZADORES)
  add_executable(sanitizadores_relatorio ${CMAKE_CURRENT_SOURCE_DIR}/tests/sanitizadores/relatorio.cpp)
  add_test(NAME linux_sanitizadores_relatorio
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/linux/sanitizadores_test.sh
                   $<TARGET_FILE:sanitizadores_relatorio>)
  set_tests_properties(linux_sanitizadores_relatorio PROPERTIES LABELS linux)
endif()

# The end-to-end tests drive the program through its test hooks.
if(NOT RAVOQT_GANCHOS_TESTE)
  message(STATUS "RAVOQT_GANCHOS_TESTE is off: the desktop end-to-end tests are not registered")
  return()
endif()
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
