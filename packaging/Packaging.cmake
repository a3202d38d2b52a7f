# Install rules and the Debian package (CPack, DEB generator): the three
# programs, the tool's desktop entry and icon, and the man page of kt750.
# `cpack` in a build directory packages what that build holds;
# scripts/package makes a release build and its package.
include(GNUInstallDirs)

set(KT750_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)

install(TARGETS kt750 kt750-tool kt750-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${KT750_PACKAGING_DIR}/kt750-tool.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${KT750_PACKAGING_DIR}/kt750-tool.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kt750-tool)

# Debian ships man pages compressed.
find_program(GZIP_PROGRAM gzip)
if(GZIP_PROGRAM)
  set(KT750_MAN_PAGE ${CMAKE_BINARY_DIR}/packaging/kt750.1.gz)
  add_custom_command(
    OUTPUT ${KT750_MAN_PAGE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
    COMMAND ${GZIP_PROGRAM} -9 -n -c ${KT750_PACKAGING_DIR}/kt750.1 > ${KT750_MAN_PAGE}
    DEPENDS ${KT750_PACKAGING_DIR}/kt750.1
    VERBATIM)
else()
  set(KT750_MAN_PAGE ${KT750_PACKAGING_DIR}/kt750.1)
endif()
add_custom_target(kt750-man-page ALL DEPENDS ${KT750_MAN_PAGE})
install(FILES ${KT750_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# A package holds what the build holds: packaging never starts a build of
# its own (the package test runs it from inside ctest).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kt750-tool)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Nordvask")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configuration and service tool of the KT750 dosing controller")
set(CPACK_PACKAGE_CONTACT "KT750 PC tool team <kt750-tool@localhost>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # kt750-tool_VERSION_ARCH.deb
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The summary above is the first line; this is the text below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "The KT750 doses liquid detergent from five pumps into up to eight laundry machines. This package holds the desktop tool kt750-tool, the command line kt750 for scripted backups, checks and comparisons, and the controller simulator kt750-sim, which serves a simulated controller on a pseudo-terminal.")
# The desktop tool needs the platform plugins to open a window and both
# programs the SQLite driver of Qt SQL for the plant archive (plugins that
# dpkg-shlibdeps cannot see); the Qt 6 libraries come from dpkg-shlibdeps,
# or are named here without it.
find_program(DPKG_SHLIBDEPS_PROGRAM dpkg-shlibdeps)
if(DPKG_SHLIBDEPS_PROGRAM)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6sql6-sqlite")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "libqt6core6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6widgets6 (>= 6.4), libqt6serialport6 (>= 6.4), libqt6sql6 (>= 6.4), qt6-qpa-plugins, libqt6sql6-sqlite")
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
