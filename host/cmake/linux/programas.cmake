# The programs (included by host/linux.cmake).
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
# The window program's helper inside WebKit's web process (it collects the page's heap when the
# window hides): a module WebKit loads from the folder extensao-web beside ravoqt-janela.
pkg_check_modules(LINUX_EXTENSAO_WEB REQUIRED IMPORTED_TARGET webkit2gtk-web-extension-4.1)
add_library(ravoqt_extensao_web MODULE
  ${CMAKE_CURRENT_SOURCE_DIR}/src/plataforma/linux/extensao_web/extensao_web.cpp)
target_link_libraries(ravoqt_extensao_web PRIVATE PkgConfig::LINUX_EXTENSAO_WEB ${CMAKE_DL_LIBS})
set_target_properties(ravoqt_extensao_web PROPERTIES
  OUTPUT_NAME ravoqt-web
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/extensao-web
  CXX_VISIBILITY_PRESET hidden)
add_dependencies(ravoqt_janela ravoqt_extensao_web)
