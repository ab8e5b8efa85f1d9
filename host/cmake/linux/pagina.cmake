# The page built into the program (included by host/linux.cmake).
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
