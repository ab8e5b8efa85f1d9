# The install layout (included by host/linux.cmake).
# The installed layout (plataforma/linux/instalacao.hpp): each version in a folder of its own
# under lib/ravoqt, the link lib/ravoqt/atual naming the one in use, and bin/ravoqt and the icon
# reaching it through that link, so that an update swaps the whole version in one rename(2).
# The menu entry names bin/ravoqt, which never changes.
set(RAVOQT_VERSAO_PASTA lib/ravoqt/${PROJECT_VERSION})
install(TARGETS ravoqt RUNTIME DESTINATION ${RAVOQT_VERSAO_PASTA}/bin)
install(TARGETS ravoqt_janela RUNTIME DESTINATION ${RAVOQT_VERSAO_PASTA}/libexec/ravoqt)
install(TARGETS ravoqt_extensao_web
        LIBRARY DESTINATION ${RAVOQT_VERSAO_PASTA}/libexec/ravoqt/extensao-web)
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
