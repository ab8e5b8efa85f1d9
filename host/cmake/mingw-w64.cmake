# Cross-build for 64-bit Windows with Debian's mingw-w64 (the "posix" thread model, which has
# std::thread). Use: cmake -S host -B build/windows -DCMAKE_TOOLCHAIN_FILE=host/cmake/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(RAVOQT_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${RAVOQT_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${RAVOQT_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${RAVOQT_MINGW}-windres)

# Libraries and headers come from the mingw tree only; build tools from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${RAVOQT_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained exe: no MinGW runtime DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test programs run under Wine: windows.cmake sets CMAKE_CROSSCOMPILING_EMULATOR with the
# build's own prefix.
