# The Linux tests that need no test hooks (included by host/linux.cmake).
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
