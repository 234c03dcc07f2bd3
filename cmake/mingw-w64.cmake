# Cross build for 64-bit Windows with Debian's mingw-w64 compilers.
# Usage: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DKELVARO_FOX_DIR=<FOX for Windows> ...
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KELVARO_MINGW x86_64-w64-mingw32)
# The posix thread model: GCC's win32 model has no std::mutex or std::thread.
set(CMAKE_C_COMPILER ${KELVARO_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KELVARO_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${KELVARO_MINGW}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${KELVARO_MINGW})
# Build tools (reswrap) come from this machine, libraries and headers from the target's root.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Tests run under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
