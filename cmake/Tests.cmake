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
    PROPERTIES LABELS ${label} TIMEOUT 300)
endfunction()

kelvaro_test_suite(unit unit)
kelvaro_test_suite(gui gui)
kelvaro_test_suite(e2e e2e)
kelvaro_test_suite(sim sim)
