# Installation and the Debian package.
#   cmake --install build [--prefix /usr]   (DESTDIR=... for a staging folder)
#   cd build && cpack -G DEB
include(GNUInstallDirs)
# Installing and packaging take what scripts/build built; they never start a build of
# their own (the test programs are not part of the installation).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(KELVARO_CONFIG_FOLDER "${KELVARO_DATA_DIR}/Pellorin/Kelvaro")

install(TARGETS kelvaro kelvaro-sim kelvaro-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES packaging/kelvaro.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 16 32 48 64 128 256)
  install(FILES packaging/icons/kelvaro-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME kelvaro.png)
endforeach()
install(FILES packaging/60-kelvaro-ftdi.rules DESTINATION lib/udev/rules.d)

# The all-users data folder: group dialout, mode 2775 (setgid, so files made in it stay
# in the group). The group can be set only by root; the package's postinst sets it too.
install(CODE "
  set(folder \"\$ENV{DESTDIR}${KELVARO_CONFIG_FOLDER}\")
  file(MAKE_DIRECTORY \"\${folder}\")
  get_filename_component(parent \"\${folder}\" DIRECTORY)
  foreach(dir \"\${parent}\" \"\${folder}\")
    execute_process(COMMAND chgrp dialout \"\${dir}\" RESULT_VARIABLE grouped ERROR_QUIET)
    if(NOT grouped EQUAL 0)
      message(STATUS \"Not owner of group dialout: \${dir} (the package's install step sets it)\")
    endif()
    execute_process(COMMAND chmod 2775 \"\${dir}\")
  endforeach()
  message(STATUS \"Data folder: \${folder}\")
")

configure_file(packaging/postinst.in ${CMAKE_BINARY_DIR}/packaging/postinst @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
configure_file(packaging/postrm.in ${CMAKE_BINARY_DIR}/packaging/postrm @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_PACKAGE_NAME kelvaro)
set(CPACK_PACKAGE_VENDOR "${KELVARO_VENDOR_URL}")
set(KELVARO_PACKAGE_CONTACT "Kelvaro maintainers <kelvaro@localhost>" CACHE STRING "Maintainer of the Debian package")
set(CPACK_PACKAGE_CONTACT "${KELVARO_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Installation and service tool for radio dongles beside utility meters")
set(CPACK_PACKAGE_DESCRIPTION
    "Kelvaro configures battery-powered radio modules (dongles) beside utility meters over a wired M-Bus serial link or a USB radio stick. The package also holds kelvaro-sim, a simulated dongle and radio stick.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://${KELVARO_VENDOR_URL}")
# Library dependencies (FOX, libftdi1, the C++ runtime) come from dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${CMAKE_BINARY_DIR}/packaging/postinst;${CMAKE_BINARY_DIR}/packaging/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_GENERATOR DEB)
include(CPack)

add_test(NAME install_layout
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/check_install.sh ${CMAKE_BINARY_DIR} ${KELVARO_CONFIG_FOLDER})
add_test(NAME debian_package
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/check_package.sh ${CMAKE_BINARY_DIR})
set_tests_properties(install_layout debian_package PROPERTIES LABELS install SKIP_RETURN_CODE 77 TIMEOUT 300)
