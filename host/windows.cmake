# Windows (cross-built with mingw-w64, cmake/mingw-w64.cmake): the Win32 services behind
# src/plataforma/*.hpp, and their tests, which run under Wine (ferramentas/wine.sh).

# Wide Win32 calls throughout; UTF-8 inside the program, converted at the boundary. Windows 10 API.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00
                        WINVER=0x0A00)

set(RAVOQT_WINDOWS ${CMAKE_CURRENT_SOURCE_DIR}/src/plataforma/windows)

# The few system functions the portable core calls (file metadata, lower-casing, the path style
# and the state folder), with the UTF-8/UTF-16 conversions they share.
set(RAVOQT_SISTEMA_FONTES ${RAVOQT_WINDOWS}/ficheiros.cpp ${RAVOQT_WINDOWS}/texto.cpp
                          ${RAVOQT_WINDOWS}/sistema.cpp ${RAVOQT_WINDOWS}/sistema_win32.cpp)
add_library(ravoqt_sistema STATIC ${RAVOQT_SISTEMA_FONTES})
target_include_directories(ravoqt_sistema PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_compile_options(ravoqt_sistema PRIVATE -Wall -Wextra -Wpedantic)
target_link_libraries(ravoqt_nucleo PUBLIC ravoqt_sistema)

# The Win32 services, one file per service. The program's main is not part of the library.
file(GLOB RAVOQT_WINDOWS_FONTES CONFIGURE_DEPENDS ${RAVOQT_WINDOWS}/*.cpp)
list(FILTER RAVOQT_WINDOWS_FONTES EXCLUDE REGEX ".*/main\\.cpp$")
list(REMOVE_ITEM RAVOQT_WINDOWS_FONTES ${RAVOQT_SISTEMA_FONTES})
add_library(ravoqt_windows STATIC ${RAVOQT_WINDOWS_FONTES})
target_compile_options(ravoqt_windows PRIVATE -Wall -Wextra -Wpedantic)
target_link_libraries(ravoqt_windows PUBLIC ravoqt_nucleo user32 shell32
                                            advapi32 kernel32 winhttp shlwapi comctl32)

# Tests run under Wine with the build's own prefix; ferramentas/wine.sh prepares it (and the
# display and wineserver) around ctest.
set(RAVOQT_WINE_PREFIXO ${CMAKE_BINARY_DIR}/wine CACHE PATH "Wine prefix of the Windows tests")
find_program(RAVOQT_WINE_CMD wine)
if(RAVOQT_WINE_CMD)
  set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${RAVOQT_WINE_PREFIXO} WINEDEBUG=-all
                                    WINEDLLOVERRIDES=mscoree,mshtml= ${RAVOQT_WINE_CMD})
endif()

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

file(GLOB RAVOQT_TESTES_WINDOWS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/windows/*.cpp)
# The test programs are built only when asked for (the target programas_teste, which the
# `windows` suite builds): `make windows` builds what ships.
add_executable(testes_windows EXCLUDE_FROM_ALL ${RAVOQT_TESTES_WINDOWS})
target_include_directories(testes_windows PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
target_link_libraries(testes_windows PRIVATE ravoqt_windows GTest::gtest GTest::gmock
                                             GTest::gtest_main)
# The other processes the tests need: a clipboard owner, a hotkey holder, a second instance.
add_executable(ajudante_windows EXCLUDE_FROM_ALL ${CMAKE_CURRENT_SOURCE_DIR}/tests/windows/ajudante/main.cpp)
target_link_libraries(ajudante_windows PRIVATE ravoqt_windows)
add_dependencies(testes_windows ajudante_windows)
# The updater tests' helper: the test CA into the prefix's store and out again.
add_executable(ajudante_atualizacao EXCLUDE_FROM_ALL
               ${CMAKE_CURRENT_SOURCE_DIR}/tests/windows/ajudante_atualizacao/main.cpp)
target_link_libraries(ajudante_atualizacao PRIVATE ravoqt_windows crypt32)
add_dependencies(testes_windows ajudante_atualizacao)
include(GoogleTest)
# Links are made on the Linux side, where Wine's files live (Wine shows them as their targets).
set(RAVOQT_LIGACOES ${CMAKE_BINARY_DIR}/teste-ligacoes)
add_test(NAME windows/preparar_ligacoes
         COMMAND sh -c "rm -rf '${RAVOQT_LIGACOES}' && mkdir -p '${RAVOQT_LIGACOES}/alvo' && \
printf 1234567 > '${RAVOQT_LIGACOES}/alvo.txt' && : > '${RAVOQT_LIGACOES}/alvo/no-alvo.txt' && \
ln -s alvo.txt '${RAVOQT_LIGACOES}/ligacao-ficheiro.txt' && \
ln -s alvo '${RAVOQT_LIGACOES}/ligacao-pasta' && \
ln -s nao-existe '${RAVOQT_LIGACOES}/ligacao-partida'")
set_tests_properties(windows/preparar_ligacoes PROPERTIES FIXTURES_SETUP ligacoes LABELS windows)
# Tests that use the one Wine desktop's clipboard, focus, keyboard, hotkeys or tray run one at a
# time; the others may run beside them.
set(RAVOQT_TESTES_AMBIENTE
    "ClipboardWin32.*:EscritaClipboard.*:TecladoSendInput.*:AtalhosWin32.*:BandejaWin32.*:PrimeiroPlano.*")
# The updater's transfers run against a local HTTPS server whose test CA the prefix trusts while
# they run (tests/windows/https.sh, a fixture around them).
set(RAVOQT_TESTES_HTTPS "DescargaHttps.*")
set(RAVOQT_HTTPS ${CMAKE_BINARY_DIR}/teste-https)
foreach(acao preparar limpar)
  add_test(NAME windows/https_${acao}
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/windows/https.sh ${acao} ${RAVOQT_HTTPS}
                   $<TARGET_FILE:ajudante_atualizacao>)
endforeach()
set_tests_properties(windows/https_preparar PROPERTIES FIXTURES_SETUP https LABELS windows)
set_tests_properties(windows/https_limpar PROPERTIES FIXTURES_CLEANUP https LABELS windows)
gtest_discover_tests(testes_windows DISCOVERY_MODE PRE_TEST TEST_PREFIX "windows/"
                     TEST_FILTER "${RAVOQT_TESTES_HTTPS}"
                     PROPERTIES LABELS windows TIMEOUT 120 FIXTURES_REQUIRED https
                                ENVIRONMENT "RAVOQT_PASTA_HTTPS=${RAVOQT_HTTPS}")
gtest_discover_tests(testes_windows DISCOVERY_MODE PRE_TEST TEST_PREFIX "windows/"
                     TEST_FILTER "${RAVOQT_TESTES_AMBIENTE}"
                     PROPERTIES LABELS windows TIMEOUT 120 RESOURCE_LOCK ambiente_wine)
gtest_discover_tests(testes_windows DISCOVERY_MODE PRE_TEST TEST_PREFIX "windows/"
                     TEST_FILTER "-${RAVOQT_TESTES_AMBIENTE}:${RAVOQT_TESTES_HTTPS}"
                     PROPERTIES LABELS windows TIMEOUT 120 FIXTURES_REQUIRED ligacoes
                                ENVIRONMENT "RAVOQT_PASTA_LIGACOES=${RAVOQT_LIGACOES}")
