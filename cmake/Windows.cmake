# The Windows build: FOX built for Windows with libpng and zlib (packaging/windows/build-fox), no libftdi1 (the
# D2XX driver is loaded at run time) and no X11. Programs are linked statically, so that they
# import only the system's own DLLs.
set(KELVARO_FOX_DIR "" CACHE PATH "FOX 1.6 built for Windows (include/fox-1.6, lib/libFOX-1.6.a)")
if(NOT EXISTS "${KELVARO_FOX_DIR}/lib/libFOX-1.6.a")
  message(FATAL_ERROR "KELVARO_FOX_DIR must name FOX 1.6 built for Windows (packaging/build-windows makes it)")
endif()

enable_language(RC)

# localtime_r and gmtime_r; 64-bit off_t (long is 32 bits on 64-bit Windows).
add_compile_definitions(_POSIX_THREAD_SAFE_FUNCTIONS _FILE_OFFSET_BITS=64 WIN32_LEAN_AND_MEAN NOMINMAX
  _WIN32_WINNT=0x0601)
# FOX's headers test WIN32, which mingw defines only in the GNU dialects.
set(CMAKE_CXX_EXTENSIONS ON)
add_link_options(-static -static-libgcc -static-libstdc++)

add_library(kelvaro_toolkit INTERFACE)
target_include_directories(kelvaro_toolkit SYSTEM INTERFACE ${KELVARO_FOX_DIR}/include/fox-1.6)
target_link_libraries(kelvaro_toolkit INTERFACE ${KELVARO_FOX_DIR}/lib/libFOX-1.6.a
  ${KELVARO_FOX_DIR}/lib/libpng.a ${KELVARO_FOX_DIR}/lib/libz.a comctl32 wsock32 winspool mpr gdi32 imm32 comdlg32 shell32 advapi32)
add_library(kelvaro_os INTERFACE)
target_link_libraries(kelvaro_os INTERFACE setupapi shell32 advapi32)

# nlohmann/json is headers only: the build machine's copy serves, taken out of /usr/include
# so that no other header of the build machine is seen.
find_path(KELVARO_NLOHMANN_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
file(COPY ${KELVARO_NLOHMANN_INCLUDE}/nlohmann DESTINATION ${CMAKE_BINARY_DIR}/nlohmann-include)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json INTERFACE ${CMAKE_BINARY_DIR}/nlohmann-include)
