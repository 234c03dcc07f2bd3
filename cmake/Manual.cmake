# The installer's manual: one HTML page (doc/manual/manual.html) and pictures of the real
# window, which the GUI test program manual_tests takes against kelvaro-sim (ctest -L manual,
# on a virtual display). Both land in build/manual/, from where the window opens the manual
# (F1) in a build, and the installation takes them (share/kelvaro/manual/).
set(KELVARO_MANUAL_DIR ${CMAKE_BINARY_DIR}/manual)
configure_file(doc/manual/manual.html ${KELVARO_MANUAL_DIR}/manual.html COPYONLY)

# RUN_SERIAL: the pictures are of a window no other test's window covers.
kelvaro_test_suite(manual manual FIXTURES_SETUP manual_pictures RUN_SERIAL TRUE)
target_compile_definitions(manual_tests PRIVATE KELVARO_MANUAL_DIR="${KELVARO_MANUAL_DIR}")

set(KELVARO_MANUAL_DESTINATION ${CMAKE_INSTALL_DATADIR}/kelvaro/manual)
install(CODE "
  if(NOT EXISTS \"${KELVARO_MANUAL_DIR}/images\")
    message(FATAL_ERROR \"The manual's pictures are missing in ${KELVARO_MANUAL_DIR}/images: take them first \"
                        \"(scripts/make-manual ${CMAKE_BINARY_DIR})\")
  endif()
")
install(FILES ${KELVARO_MANUAL_DIR}/manual.html DESTINATION ${KELVARO_MANUAL_DESTINATION})
install(DIRECTORY ${KELVARO_MANUAL_DIR}/images DESTINATION ${KELVARO_MANUAL_DESTINATION})
# The installation tests install the manual, so its pictures are taken first.
set_tests_properties(install_layout debian_package PROPERTIES FIXTURES_REQUIRED manual_pictures)
