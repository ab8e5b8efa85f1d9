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
