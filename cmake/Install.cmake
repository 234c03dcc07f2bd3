# Installation and the Debian package.
#   cmake --install build [--prefix /usr]   (DESTDIR=... for a staging folder)
#   packaging/build-deb [BUILD_DIR]         (the .deb, built with Debian's flags)
# An installation touches nothing outside its prefix (and DESTDIR): the machine's data folder
# is made by the package's postinst, or by hand after a manual installation (README).
include(GNUInstallDirs)
# Installing and packaging take what scripts/build built; they never start a build of
# their own (the test programs are not part of the installation).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(KELVARO_CONFIG_FOLDER "${KELVARO_DATA_DIR}/Pellorin/Kelvaro")
set(KELVARO_PACKAGE_CONTACT "Kelvaro maintainers <kelvaro@pellorin.com>" CACHE STRING "Maintainer of the Debian package")
set(KELVARO_PACKAGE_RELEASE 1)
set(KELVARO_PACKAGE_VERSION "${PROJECT_VERSION}-${KELVARO_PACKAGE_RELEASE}")

install(TARGETS kelvaro kelvaro-sim kelvaro-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped installation (cmake --install --strip, cpack) also drops the sections that only
# name the compiler, as Debian's own strip step does.
find_program(KELVARO_OBJCOPY NAMES ${CMAKE_OBJCOPY} objcopy)
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program kelvaro kelvaro-sim kelvaro-cli)
      execute_process(COMMAND \"${KELVARO_OBJCOPY}\" --remove-section=.comment --remove-section=.note
                      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()
")

install(FILES packaging/kelvaro.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/com.pellorin.Kelvaro.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 32 48 64 128 256)
  install(FILES packaging/icons/kelvaro-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME kelvaro.png)
endforeach()
install(FILES packaging/60-kelvaro-ftdi.rules DESTINATION lib/udev/rules.d)
install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME kelvaro)

# Manual pages and the package's changelog are installed gzipped (gzip -n: no name or time
# stamp, so the same sources give the same package). They are made with the program.
set(KELVARO_GZIPPED_DOCS)
foreach(doc man/kelvaro.1 man/kelvaro-sim.1 man/kelvaro-cli.1 changelog.Debian)
  get_filename_component(name ${doc} NAME)
  set(gzipped ${CMAKE_BINARY_DIR}/packaging/${name}.gz)
  add_custom_command(OUTPUT ${gzipped}
                     COMMAND gzip -9 -n -c ${CMAKE_SOURCE_DIR}/packaging/${doc} > ${gzipped}
                     DEPENDS packaging/${doc})
  list(APPEND KELVARO_GZIPPED_DOCS ${gzipped})
endforeach()
add_custom_target(kelvaro_docs DEPENDS ${KELVARO_GZIPPED_DOCS})
add_dependencies(kelvaro kelvaro_docs)
install(FILES ${CMAKE_BINARY_DIR}/packaging/kelvaro.1.gz ${CMAKE_BINARY_DIR}/packaging/kelvaro-sim.1.gz
              ${CMAKE_BINARY_DIR}/packaging/kelvaro-cli.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

configure_file(packaging/postinst.in ${CMAKE_BINARY_DIR}/packaging/postinst @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
configure_file(packaging/postrm.in ${CMAKE_BINARY_DIR}/packaging/postrm @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_PACKAGE_NAME kelvaro)
set(CPACK_PACKAGE_VENDOR "${KELVARO_VENDOR_URL}")
set(CPACK_PACKAGE_CONTACT "${KELVARO_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "installation and service tool for radio dongles beside meters")
# The extended description, below the summary; its lines stay within 80 characters.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Kelvaro configures battery-powered radio modules (dongles) that sit beside
utility meters, over a wired M-Bus serial link or a USB radio stick: the
dongle's settings and meter slots, the meters it has heard, installations
stored per user, and in service mode meter commands, an endurance test, the
EEPROM and firmware updates.
.
The package also holds kelvaro-sim, a simulated dongle, meters and radio
stick for trying Kelvaro without hardware.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${KELVARO_PACKAGE_RELEASE})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://${KELVARO_VENDOR_URL}")
# Library dependencies (FOX, libftdi1, the C++ runtime) come from dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${CMAKE_BINARY_DIR}/packaging/postinst;${CMAKE_BINARY_DIR}/packaging/postrm")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_GENERATOR DEB)
include(CPack)

add_test(NAME install_layout
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/check_install.sh ${CMAKE_BINARY_DIR})
add_test(NAME debian_package
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/check_package.sh ${CMAKE_BINARY_DIR})
add_test(NAME package_scripts
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/check_postinst.sh ${CMAKE_BINARY_DIR}/packaging)
set_tests_properties(install_layout debian_package package_scripts PROPERTIES LABELS install SKIP_RETURN_CODE 77 TIMEOUT 300)
