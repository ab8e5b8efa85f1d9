# The platform library ravoqt_linux (included by host/linux.cmake).
# Linux desktop: GTK3, WebKitGTK 4.1, X11 or Wayland, AppIndicator.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LINUX_UI REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1 x11 xtst ayatana-appindicator3-0.1 libbrotlienc libbrotlidec)
# The updater: HTTPS transport and unpacking of a release. libcurl is opened when the first
# transfer needs it (transporte_curl.cpp), not linked: only its headers are used here.
pkg_check_modules(LINUX_ATUALIZACAO REQUIRED IMPORTED_TARGET libarchive)
pkg_check_modules(LINUX_CURL REQUIRED libcurl)

file(GLOB RAVOQT_LINUX_FONTES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/plataforma/linux/*.cpp)
list(FILTER RAVOQT_LINUX_FONTES EXCLUDE REGEX ".*/main\\.cpp$")
list(REMOVE_ITEM RAVOQT_LINUX_FONTES ${RAVOQT_SISTEMA_FONTES})
# The embedded page's files and the bridge script, shared with the Windows program.
add_library(ravoqt_linux STATIC ${RAVOQT_LINUX_FONTES}
  ${CMAKE_CURRENT_SOURCE_DIR}/src/pagina/recursos.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/pagina/script_ponte.cpp)
target_link_libraries(ravoqt_linux PUBLIC ravoqt_nucleo PkgConfig::LINUX_UI PkgConfig::LINUX_ATUALIZACAO
  ${CMAKE_DL_LIBS})
target_include_directories(ravoqt_linux SYSTEM PRIVATE ${LINUX_CURL_INCLUDE_DIRS})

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
     ${CMAKE_CURRENT_SOURCE_DIR}/src/plataforma/linux/wayland/*.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/src/plataforma/linux/wayland/portal/*.cpp)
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

