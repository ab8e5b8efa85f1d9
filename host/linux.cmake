# Linux desktop: GTK3, WebKitGTK 4.1, X11, AppIndicator.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LINUX_UI REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1 x11 xtst ayatana-appindicator3-0.1 libbrotlienc libbrotlidec)

file(GLOB RAVOQT_LINUX_FONTES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/plataforma/linux/*.cpp)
list(FILTER RAVOQT_LINUX_FONTES EXCLUDE REGEX ".*/main\\.cpp$")
if(RAVOQT_LINUX_FONTES)
  add_library(ravoqt_linux STATIC ${RAVOQT_LINUX_FONTES})
  target_link_libraries(ravoqt_linux PUBLIC ravoqt_nucleo PkgConfig::LINUX_UI)
else()
  add_library(ravoqt_linux INTERFACE)
  target_link_libraries(ravoqt_linux INTERFACE ravoqt_nucleo PkgConfig::LINUX_UI)
endif()

add_executable(ravoqt ${CMAKE_CURRENT_SOURCE_DIR}/src/plataforma/linux/main.cpp)
target_link_libraries(ravoqt PRIVATE ravoqt_linux)
install(TARGETS ravoqt RUNTIME DESTINATION bin)
