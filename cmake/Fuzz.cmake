# libFuzzer targets, built only with clang (fuzz/run-fuzzers.sh configures such a build).
# Each fuzz/*.cpp is one target. They link the frame/CRC/AES core and the pure telegram-text
# code only, so a fuzz build compiles none of the window code.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(KELVARO_FUZZ_FLAGS -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined)
  target_compile_options(kelvaro_core PRIVATE ${KELVARO_FUZZ_FLAGS})

  # The pure reply decoders, the configuration file, the login store records and kelvaro-cli's
  # input files as well.
  file(GLOB KELVARO_FUZZ_CODEC CONFIGURE_DEPENDS src/codec/*.cpp)
  add_library(kelvaro_fuzz_protocol STATIC ${KELVARO_FUZZ_CODEC}
    src/platform/config_text.cpp src/platform/settings.cpp
    src/platform/linux/config_file.cpp src/platform/linux/settings.cpp
    src/cli/site_document.cpp src/cli/plan_csv.cpp src/cli/message_text.cpp src/session/site_fields.cpp)
  target_include_directories(kelvaro_fuzz_protocol PUBLIC src ${CMAKE_BINARY_DIR}/generated)
  target_compile_options(kelvaro_fuzz_protocol PRIVATE ${KELVARO_FUZZ_FLAGS})
  target_link_libraries(kelvaro_fuzz_protocol PUBLIC kelvaro_core nlohmann_json::nlohmann_json)

  file(GLOB KELVARO_FUZZ_SOURCES CONFIGURE_DEPENDS fuzz/*.cpp)
  foreach(src ${KELVARO_FUZZ_SOURCES})
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined
                                           -fno-sanitize-recover=undefined)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${name} PRIVATE kelvaro_fuzz_protocol)
  endforeach()
endif()
