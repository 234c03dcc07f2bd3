# Test executables: one per folder of tests/, each globbing its own sources.
# Labels: unit (no display), gui (in-process window on the virtual display),
# e2e (program or test client against kelvaro-sim), sim (simulator conformance).
enable_testing()
find_package(GTest REQUIRED)
include(GoogleTest)

file(GLOB KELVARO_TEST_SUPPORT CONFIGURE_DEPENDS tests/support/*.cpp)
add_library(kelvaro_test_support STATIC ${KELVARO_TEST_SUPPORT})
target_include_directories(kelvaro_test_support PUBLIC tests/support src sim)
target_link_libraries(kelvaro_test_support PUBLIC kelvaro_lib kelvaro_cli_lib GTest::gtest)
target_compile_definitions(kelvaro_test_support PUBLIC
  KELVARO_SIM_PATH="$<TARGET_FILE:kelvaro-sim>"
  KELVARO_BIN_PATH="$<TARGET_FILE:kelvaro>"
  KELVARO_CLI_PATH="$<TARGET_FILE:kelvaro-cli>"
  KELVARO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")

# kelvaro_test_suite(folder label [test property value]...)
function(kelvaro_test_suite name label)
  file(GLOB sources CONFIGURE_DEPENDS tests/${name}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name}_tests ${sources})
  target_link_libraries(${name}_tests PRIVATE kelvaro_test_support GTest::gtest_main Threads::Threads)
  add_dependencies(${name}_tests kelvaro kelvaro-sim kelvaro-cli)
  gtest_discover_tests(${name}_tests
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${label} TIMEOUT 300 ${ARGN})
endfunction()

kelvaro_test_suite(unit unit)
kelvaro_test_suite(gui gui)
kelvaro_test_suite(e2e e2e)
kelvaro_test_suite(sim sim)

# The stick sessions again, through libftdi1 and libusb to an FTDI chip emulated by umockdev
# (tests/umockdev), plus the faults of real sticks; run under umockdev-wrapper.
find_program(UMOCKDEV_WRAPPER umockdev-wrapper)
pkg_check_modules(UMOCKDEV IMPORTED_TARGET umockdev-1.0)
if(UMOCKDEV_WRAPPER AND UMOCKDEV_FOUND)
  file(GLOB usb_sources CONFIGURE_DEPENDS tests/umockdev/*.cpp)
  add_executable(usb_stick_tests ${usb_sources} tests/e2e/test_wireless_boards.cpp)
  target_include_directories(usb_stick_tests PRIVATE tests/umockdev)
  target_link_libraries(usb_stick_tests PRIVATE kelvaro_test_support GTest::gtest_main Threads::Threads
    PkgConfig::UMOCKDEV)
  add_dependencies(usb_stick_tests kelvaro kelvaro-sim kelvaro-cli)
  set_target_properties(usb_stick_tests PROPERTIES
    CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/tests/umockdev/run-under-umockdev.sh)
  gtest_discover_tests(usb_stick_tests
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS e2e TIMEOUT 300)
else()
  message(WARNING "umockdev not found: the stick tests over an emulated USB chip are not built (scripts/install-deps)")
endif()

add_test(NAME udev_rule
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/check_udev_rule.sh ${CMAKE_SOURCE_DIR}/packaging/60-kelvaro-ftdi.rules)
set_tests_properties(udev_rule PROPERTIES LABELS install SKIP_RETURN_CODE 77 TIMEOUT 120)

# The folders of src/ import only those below them (README's folder map); the check itself is
# tested on small trees with each kind of bad include.
add_test(NAME folder_layers COMMAND bash ${CMAKE_SOURCE_DIR}/tests/layers/check_layers.sh)
add_test(NAME folder_layers_check COMMAND bash ${CMAKE_SOURCE_DIR}/tests/layers/test_check_layers.sh)
set_tests_properties(folder_layers folder_layers_check PROPERTIES LABELS unit TIMEOUT 60)
