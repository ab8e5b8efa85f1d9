# The Linux build, one file a job. Each file runs in this directory's scope, so the paths and
# variables of host/CMakeLists.txt hold in all of them, and later files use the targets of
# earlier ones.
set(RAVOQT_CMAKE_LINUX ${CMAKE_CURRENT_SOURCE_DIR}/cmake/linux)
# ravoqt_linux: the desktop libraries, the platform sources, the Wayland protocols' client code
# and the test-hooks switch.
include(${RAVOQT_CMAKE_LINUX}/biblioteca.cmake)
# ravoqt_pagina: page/dist, compressed into the program.
include(${RAVOQT_CMAKE_LINUX}/pagina.cmake)
# ravoqt (the launcher) and ravoqt-janela (the window).
include(${RAVOQT_CMAKE_LINUX}/programas.cmake)
# `make install` and the Debian package: the version folders, the links, the menu entry.
include(${RAVOQT_CMAKE_LINUX}/instalacao.cmake)
# The platform layer's unit tests, the programs' own checks, the package and hardening tests.
include(${RAVOQT_CMAKE_LINUX}/testes.cmake)
# The end-to-end tests under Xvfb, Sway and KWin, and the update tests, with their labels.
if(RAVOQT_GANCHOS_TESTE)
  include(${RAVOQT_CMAKE_LINUX}/testes_desktop.cmake)
else()
  message(STATUS "RAVOQT_GANCHOS_TESTE is off: the desktop end-to-end tests are not registered")
endif()
