# The Windows program on top of the cross-build (windows.cmake, with its Win32 services): the WebView2 window shell, the page built in,
# the resources (manifest, icon, version), ravoqt.exe and its per-user installer.
#
# Everything fetched is a package: Microsoft.Web.WebView2 from NuGet (restored with dotnet into
# this build folder) and Brotli's decoder from Debian's source package (cross-built here).

enable_language(RC)
set(RAVOQT_RAIZ ${CMAKE_CURRENT_SOURCE_DIR}/..)
set(RAVOQT_WINDOWS_SRC ${CMAKE_CURRENT_SOURCE_DIR}/src/plataforma/windows/programa)

# ---- WebView2 SDK (header and loader DLL) ----
execute_process(
  COMMAND ${RAVOQT_RAIZ}/ferramentas/windows/sdk-webview2.sh ${CMAKE_BINARY_DIR}/nuget
  OUTPUT_VARIABLE RAVOQT_WEBVIEW2 OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE resultado)
if(NOT resultado EQUAL 0)
  message(FATAL_ERROR "The WebView2 SDK (NuGet package Microsoft.Web.WebView2) could not be restored: "
                      "it needs the dotnet client (Microsoft's .NET SDK, not a Debian package) and "
                      "access to nuget.org")
endif()
# WebView2.h includes "EventToken.h"; mingw-w64 ships that header in lower case.
file(WRITE ${CMAKE_BINARY_DIR}/compat/EventToken.h "#include <eventtoken.h>\n")
add_library(webview2_sdk INTERFACE)
target_include_directories(webview2_sdk SYSTEM INTERFACE ${RAVOQT_WEBVIEW2}/include
                                                         ${CMAKE_BINARY_DIR}/compat)
# The SDK's header carries MSVC pragmas.
target_compile_options(webview2_sdk INTERFACE -Wno-unknown-pragmas)
set(RAVOQT_WEBVIEW2_DLL ${RAVOQT_WEBVIEW2}/x64/WebView2Loader.dll)

# ---- Brotli's decoder, from Debian's source package, linked statically ----
execute_process(
  COMMAND ${RAVOQT_RAIZ}/ferramentas/windows/fonte-brotli.sh ${CMAKE_BINARY_DIR}/cache
  RESULT_VARIABLE resultado)
if(NOT resultado EQUAL 0)
  message(FATAL_ERROR "Brotli's source (apt-get source brotli) could not be fetched")
endif()
set(RAVOQT_BROTLI ${CMAKE_BINARY_DIR}/cache/brotli/c)
file(GLOB RAVOQT_BROTLI_FONTES ${RAVOQT_BROTLI}/common/*.c ${RAVOQT_BROTLI}/dec/*.c)
add_library(brotlidec_estatica STATIC ${RAVOQT_BROTLI_FONTES})
target_include_directories(brotlidec_estatica SYSTEM PUBLIC ${RAVOQT_BROTLI}/include)
set_target_properties(brotlidec_estatica PROPERTIES C_STANDARD 99)

# ---- The page, embedded Brotli-compressed by the build-time tool (built for this machine) ----
find_program(RAVOQT_CXX_NATIVO NAMES c++ g++ REQUIRED)
set(RAVOQT_EMBUTIR ${CMAKE_BINARY_DIR}/ferramentas/embutir)
add_custom_command(
  OUTPUT ${RAVOQT_EMBUTIR}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/ferramentas
  COMMAND ${RAVOQT_CXX_NATIVO} -std=c++20 -O2 ${CMAKE_CURRENT_SOURCE_DIR}/ferramentas/embutir.cpp
          -lbrotlienc -o ${RAVOQT_EMBUTIR}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/ferramentas/embutir.cpp
  COMMENT "Building the page-embedding tool for this machine"
  VERBATIM)
set(RAVOQT_PAGINA ${RAVOQT_RAIZ}/page/dist CACHE PATH "The page's build folder")
file(GLOB_RECURSE RAVOQT_PAGINA_FICHEIROS CONFIGURE_DEPENDS ${RAVOQT_PAGINA}/*)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/pagina_embutida.cpp
  COMMAND ${RAVOQT_EMBUTIR} ${RAVOQT_PAGINA} ${CMAKE_BINARY_DIR}/pagina_embutida.cpp
  DEPENDS ${RAVOQT_EMBUTIR} ${RAVOQT_PAGINA_FICHEIROS}
  COMMENT "Embedding the page (${RAVOQT_PAGINA})"
  VERBATIM)
add_library(ravoqt_pagina_windows STATIC
  ${CMAKE_BINARY_DIR}/pagina_embutida.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/pagina/recursos.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/pagina/script_ponte.cpp)
target_include_directories(ravoqt_pagina_windows PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_link_libraries(ravoqt_pagina_windows PUBLIC brotlidec_estatica ravoqt_nucleo)

# ---- The window shell and the clipboard write: every file of programa/ but main ----
file(GLOB RAVOQT_JANELA_FONTES CONFIGURE_DEPENDS ${RAVOQT_WINDOWS_SRC}/*.cpp)
list(FILTER RAVOQT_JANELA_FONTES EXCLUDE REGEX ".*/main\\.cpp$")
add_library(ravoqt_janela_windows STATIC ${RAVOQT_JANELA_FONTES})
target_link_libraries(ravoqt_janela_windows PUBLIC ravoqt_windows ravoqt_nucleo ravoqt_pagina_windows webview2_sdk
                                                   shlwapi ole32 uuid shell32 user32 gdi32)

# ---- Resources: manifest, icon group 32512 (nine sizes made from the SVG), version ----
find_program(RAVOQT_RSVG rsvg-convert REQUIRED)
find_program(RAVOQT_ICOTOOL icotool REQUIRED)
set(RAVOQT_SVG ${CMAKE_CURRENT_SOURCE_DIR}/icone/ravoqt.svg)
set(RAVOQT_ICONE ${CMAKE_BINARY_DIR}/ravoqt.ico)
set(imagens)
foreach(lado 16 20 24 32 40 48 64 128 256)
  set(png ${CMAKE_BINARY_DIR}/icone/ravoqt-${lado}.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icone
    COMMAND ${RAVOQT_RSVG} -w ${lado} -h ${lado} -o ${png} ${RAVOQT_SVG}
    DEPENDS ${RAVOQT_SVG}
    VERBATIM)
  if(lado EQUAL 256)
    list(APPEND imagens -r ${png})  # stored as PNG, as Windows expects of the largest size
  else()
    list(APPEND imagens ${png})
  endif()
  list(APPEND pngs ${png})
endforeach()
add_custom_command(
  OUTPUT ${RAVOQT_ICONE}
  COMMAND ${RAVOQT_ICOTOOL} -c -o ${RAVOQT_ICONE} ${imagens}
  DEPENDS ${pngs}
  COMMENT "Making the application icon"
  VERBATIM)
set(RAVOQT_MANIFESTO ${RAVOQT_WINDOWS_SRC}/ravoqt.manifest)
configure_file(${RAVOQT_WINDOWS_SRC}/ravoqt.rc.in ${CMAKE_BINARY_DIR}/ravoqt.rc @ONLY)
set_source_files_properties(${CMAKE_BINARY_DIR}/ravoqt.rc PROPERTIES
  OBJECT_DEPENDS "${RAVOQT_ICONE};${RAVOQT_MANIFESTO}")

# ---- ravoqt.exe: windows subsystem, WebView2Loader.dll beside it ----
add_executable(ravoqt WIN32 ${RAVOQT_WINDOWS_SRC}/main.cpp ${CMAKE_BINARY_DIR}/ravoqt.rc)
target_link_libraries(ravoqt PRIVATE ravoqt_windows ravoqt_janela_windows)
target_link_options(ravoqt PRIVATE -municode)
set_target_properties(ravoqt PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
add_custom_command(TARGET ravoqt POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${RAVOQT_WEBVIEW2_DLL} ${CMAKE_BINARY_DIR}/
  VERBATIM)

# ---- The installer ----
find_program(RAVOQT_MAKENSIS makensis REQUIRED)
set(RAVOQT_INSTALADOR ${CMAKE_BINARY_DIR}/ravoqt-${PROJECT_VERSION}-setup.exe)
add_custom_command(
  OUTPUT ${RAVOQT_INSTALADOR}
  COMMAND ${RAVOQT_MAKENSIS} -V2 -DVERSAO=${PROJECT_VERSION} -DPROGRAMA=$<TARGET_FILE:ravoqt>
          -DCARREGADOR=${RAVOQT_WEBVIEW2_DLL} -DICONE=${RAVOQT_ICONE}
          -DSAIDA=${RAVOQT_INSTALADOR} ${RAVOQT_WINDOWS_SRC}/instalador.nsi
  DEPENDS ravoqt ${RAVOQT_WINDOWS_SRC}/instalador.nsi ${RAVOQT_ICONE}
  COMMENT "Making the installer"
  VERBATIM)
add_custom_target(ravoqt_instalador ALL DEPENDS ${RAVOQT_INSTALADOR})

# ---- Tests under Wine: the seam and the page in the Windows suite, the real program and its
# installer driven from outside, the resources read back ----
if(TARGET testes_windows)
  target_sources(testes_windows PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/servidor_web_test.cpp)
  target_link_libraries(testes_windows PRIVATE ravoqt_janela_windows)
endif()
add_executable(dialogo_teste EXCLUDE_FROM_ALL ${CMAKE_CURRENT_SOURCE_DIR}/tests/windows/dialogo/main.cpp)
target_link_options(dialogo_teste PRIVATE -municode)
foreach(caso versao linha_de_comando sem_runtime instalar_remover segunda mutex_ocupado instalador
        atualizar)
  add_test(NAME windows/programa_${caso}
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/windows/programa.sh ${caso})
  set_tests_properties(windows/programa_${caso} PROPERTIES
    LABELS windows
    TIMEOUT 240
    RUN_SERIAL TRUE
    ENVIRONMENT "RAVOQT_VERSAO=${PROJECT_VERSION};RAVOQT_EXE=$<TARGET_FILE:ravoqt>;RAVOQT_DIALOGO=$<TARGET_FILE:dialogo_teste>;RAVOQT_INSTALADOR=${RAVOQT_INSTALADOR};RAVOQT_AJUDANTE_ATUALIZACAO=$<TARGET_FILE:ajudante_atualizacao>;RAVOQT_AJUDANTE=$<TARGET_FILE:ajudante_windows>;RAVOQT_PASTA_HTTPS=${RAVOQT_HTTPS}")
endforeach()
# The update from end to end fetches its release from the local HTTPS server.
set_tests_properties(windows/programa_atualizar PROPERTIES FIXTURES_REQUIRED https)
# Debian's python3, whatever else is first on PATH: python3-pefile is a Debian package.
add_test(NAME windows/recursos
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/tests/windows/recursos.py
                 $<TARGET_FILE:ravoqt> ${PROJECT_VERSION})
set_tests_properties(windows/recursos PROPERTIES LABELS windows)

# ---- A double of the WebView2 engine (tests only): WebView2Loader.dll built from the SDK's own
# header, put beside a copy of ravoqt.exe in duplo/, where the program runs end to end ----
set(RAVOQT_DUPLO_FONTE ${CMAKE_CURRENT_SOURCE_DIR}/tests/windows/duplo_webview2)
set(RAVOQT_DUPLO ${CMAKE_BINARY_DIR}/duplo)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/duplo_webview2/esqueletos.hpp
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/duplo_webview2
  COMMAND /usr/bin/python3 ${RAVOQT_DUPLO_FONTE}/esqueletos.py ${RAVOQT_WEBVIEW2}/include/WebView2.h
          ${CMAKE_BINARY_DIR}/duplo_webview2/esqueletos.hpp
          ICoreWebView2Environment ICoreWebView2Controller ICoreWebView2 ICoreWebView2Settings
          ICoreWebView2WebResourceRequestedEventArgs ICoreWebView2WebResourceRequest
          ICoreWebView2WebResourceResponse ICoreWebView2Deferral
          ICoreWebView2ProcessFailedEventArgs ICoreWebView2NavigationStartingEventArgs
  DEPENDS ${RAVOQT_DUPLO_FONTE}/esqueletos.py
  COMMENT "WebView2 skeletons from the SDK's header"
  VERBATIM)
add_library(duplo_webview2 SHARED EXCLUDE_FROM_ALL ${RAVOQT_DUPLO_FONTE}/duplo.cpp ${RAVOQT_DUPLO_FONTE}/duplo.def
                                  ${CMAKE_BINARY_DIR}/duplo_webview2/esqueletos.hpp)
set_target_properties(duplo_webview2 PROPERTIES OUTPUT_NAME WebView2Loader PREFIX ""
                                                RUNTIME_OUTPUT_DIRECTORY ${RAVOQT_DUPLO})
target_include_directories(duplo_webview2 PRIVATE ${CMAKE_BINARY_DIR}/duplo_webview2)
target_link_libraries(duplo_webview2 PRIVATE webview2_sdk shlwapi ole32 uuid user32)
target_link_options(duplo_webview2 PRIVATE -static -static-libgcc -static-libstdc++)
add_custom_command(
  OUTPUT ${RAVOQT_DUPLO}/ravoqt.exe
  COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:ravoqt> ${RAVOQT_DUPLO}/ravoqt.exe
  DEPENDS ravoqt
  VERBATIM)
add_custom_target(duplo DEPENDS ${RAVOQT_DUPLO}/ravoqt.exe duplo_webview2)
foreach(caso duplo_pagina duplo_registo_lento duplo_leitura_lenta duplo_falhas
             duplo_pasta_em_uso)
  add_test(NAME windows/${caso}
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/windows/duplo.sh ${caso})
  set_tests_properties(windows/${caso} PROPERTIES
    LABELS windows
    TIMEOUT 240
    RUN_SERIAL TRUE
    ENVIRONMENT "RAVOQT_DUPLO_EXE=${RAVOQT_DUPLO}/ravoqt.exe;RAVOQT_DIALOGO=$<TARGET_FILE:dialogo_teste>")
endforeach()
# Every program the tests under Wine run, beside what ships (built by the `windows` suite).
add_custom_target(programas_teste DEPENDS testes_windows ajudante_windows ajudante_atualizacao
                                          dialogo_teste duplo)
