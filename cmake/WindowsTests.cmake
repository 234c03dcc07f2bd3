# The tests that need no display, pseudo-terminal or Linux process, built for Windows and run
# under Wine (CMAKE_CROSSCOMPILING_EMULATOR): the codec, the machines and the pure platform
# functions, plus the Windows forms' own tests (tests/windows).
enable_testing()
set(KELVARO_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources, built here for Windows")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(${KELVARO_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)

set(KELVARO_WINDOWS_UNIT_TESTS
  test_aes128 test_aes_text test_auto_test_machine test_autotest_checks test_cli_plan_document
  test_converter test_crc16 test_firmware_download_machine test_key_list test_radio_telegram
  test_link_poll_rules test_link_wired_receiver test_login_store test_mbus_frame
  test_mbus_parser test_protocol_commands test_protocol_dispatch test_protocol_replies test_reply_check
  test_service_meter_commands test_service_serial_commands test_session_dongle_job test_session_link_session
  test_session_reply_reader test_session_reply_wait test_session_survey_run
  test_telegram_text test_telegram_text_records test_wireless_board_address test_wireless_stick_commands)
set(sources)
foreach(name ${KELVARO_WINDOWS_UNIT_TESTS})
  list(APPEND sources tests/unit/${name}.cpp)
endforeach()
file(GLOB windows_sources CONFIGURE_DEPENDS tests/windows/*.cpp)
# The byte builders of tests/support that need no window or process.
list(APPEND windows_sources tests/support/protocol_frames.cpp tests/support/autotest_test_support.cpp)
add_executable(windows_unit_tests ${sources} ${windows_sources})
target_include_directories(windows_unit_tests PRIVATE tests/support src)
target_link_libraries(windows_unit_tests PRIVATE kelvaro_cli_lib kelvaro_lib kelvaro_pure kelvaro_core GTest::gtest_main)
gtest_discover_tests(windows_unit_tests DISCOVERY_MODE PRE_TEST PROPERTIES LABELS unit TIMEOUT 120)

# A stand-in ftd2xx.dll that serves the D2XX calls from kelvaro-sim's stick on a TCP port, for
# the wireless tests under Wine (tests/windows/run-under-wine.sh puts it beside the programs).
# It is kept in a folder of its own: beside the unit tests it would hide the missing driver.
add_library(ftd2xx_stand_in SHARED tests/windows/d2xx/ftd2xx_stand_in.cpp tests/windows/d2xx/loopback_stick.cpp
  tests/windows/d2xx/ftd2xx.def)
set_target_properties(ftd2xx_stand_in PROPERTIES OUTPUT_NAME ftd2xx PREFIX ""
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/d2xx-stand-in)
target_include_directories(ftd2xx_stand_in PRIVATE src)
target_link_libraries(ftd2xx_stand_in PRIVATE ws2_32)

# Prints a file's access list as Windows reports it: the installer's tests check the rights it
# gives the data folder and the login key.
add_executable(show_access tests/windows/show_access/show_access.cpp)
target_link_options(show_access PRIVATE -municode)
target_link_libraries(show_access PRIVATE advapi32)
