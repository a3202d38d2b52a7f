# Install rules and the Debian package (CPack, DEB generator): the three
# programs, their man pages, the tool's desktop entry and icon, and the
# package's copyright and changelog.
# `cpack` in a build directory packages what that build holds;
# scripts/package makes a release build and its package.
include(GNUInstallDirs)

set(KT750_PACKAGING_DIR ${CMAKE_SOURCE_DIR}/packaging)
set(KT750_PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)
set(KT750_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/kt750-tool)

# The package's maintainer, "Name <address>": KT750_MAINTAINER at configure
# time (scripts/package passes it on), else Debian's DEBFULLNAME and
# DEBEMAIL, else the project's team.
set(KT750_DEFAULT_MAINTAINER "KT750 PC tool team <kt750-tool@nordvask.example>")
if(DEFINED ENV{DEBFULLNAME} AND DEFINED ENV{DEBEMAIL})
  set(KT750_DEFAULT_MAINTAINER "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
endif()
set(KT750_MAINTAINER "${KT750_DEFAULT_MAINTAINER}" CACHE STRING "Maintainer of the Debian package: Name <address>")

install(TARGETS kt750 kt750-tool kt750-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${KT750_PACKAGING_DIR}/kt750-tool.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${KT750_PACKAGING_DIR}/kt750-tool.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${KT750_DOC_DIR})

# Debian ships man pages and changelogs compressed, without a time stamp.
find_program(GZIP_PROGRAM gzip REQUIRED)

# The man pages: help2man runs each program's --help and --version (through
# man-help.sh, which also gathers the help of every kt750 command) and adds
# the text of PROGRAM.h2m, so a page says what its program says.
find_program(HELP2MAN_PROGRAM help2man)
set(KT750_MAN_PAGES)
if(HELP2MAN_PROGRAM)
  foreach(program kt750 kt750-tool kt750-sim)
    set(page ${KT750_PACKAGING_OUT}/${program}.1)
    add_custom_command(
      OUTPUT ${page} ${page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${KT750_PACKAGING_OUT}
      COMMAND ${CMAKE_COMMAND} -E env PROGRAM=$<TARGET_FILE:${program}> QT_QPA_PLATFORM=offscreen
              ${HELP2MAN_PROGRAM} --no-info --include=${KT750_PACKAGING_DIR}/${program}.h2m --output=${page}
              ${KT750_PACKAGING_DIR}/man-help.sh
      COMMAND ${GZIP_PROGRAM} -9 -n -f -k ${page}
      DEPENDS ${program} ${KT750_PACKAGING_DIR}/man-help.sh ${KT750_PACKAGING_DIR}/${program}.h2m
      VERBATIM)
    list(APPEND KT750_MAN_PAGES ${page}.gz)
  endforeach()
  install(FILES ${KT750_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(STATUS "help2man not found: no man pages (scripts/common.sh installs it)")
endif()

# The copyright file (machine-readable, DEP-5) and the changelog of this
# native package, written from docs/release-notes.md.
configure_file(${KT750_PACKAGING_DIR}/copyright.in ${KT750_PACKAGING_OUT}/copyright @ONLY)
set(KT750_CHANGELOG ${KT750_PACKAGING_OUT}/changelog)
add_custom_command(
  OUTPUT ${KT750_CHANGELOG}.gz
  COMMAND ${KT750_PACKAGING_DIR}/changelog.sh ${CMAKE_SOURCE_DIR}/docs/release-notes.md kt750-tool
          ${PROJECT_VERSION} ${KT750_MAINTAINER} > ${KT750_CHANGELOG}
  COMMAND ${GZIP_PROGRAM} -9 -n -f -k ${KT750_CHANGELOG}
  DEPENDS ${KT750_PACKAGING_DIR}/changelog.sh ${CMAKE_SOURCE_DIR}/docs/release-notes.md
  VERBATIM)
add_custom_target(kt750-package-docs ALL DEPENDS ${KT750_MAN_PAGES} ${KT750_CHANGELOG}.gz)
install(FILES ${KT750_PACKAGING_OUT}/copyright ${KT750_CHANGELOG}.gz DESTINATION ${KT750_DOC_DIR})

# A package holds what the build holds: packaging never starts a build of
# its own (the package test runs it from inside ctest).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kt750-tool)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Nordvask")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "configuration and service tool of the KT750 dosing controller")
set(CPACK_PACKAGE_CONTACT "${KT750_MAINTAINER}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # kt750-tool_VERSION_ARCH.deb
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The summary above is the first line; this is the text below it, one line
# of the control file each (at most 79 characters, after a space).
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "The KT750 doses liquid detergent from five pumps into up to eight laundry\n"
  "machines. This tool lets a service technician read the controller's memory\n"
  "over the serial line or a modem, edit the machines' wash programs and the\n"
  "plant's system setup, check them, keep them as .kt7 files and write them\n"
  "back, and follow the plant in its data log, error log and I/O test.\n"
  "\n"
  "The package holds the desktop tool kt750-tool, the command line kt750 for\n"
  "scripted backups, checks and reports, and kt750-sim, a simulated controller\n"
  "on a pseudo-terminal for trying both without a controller.")
# The desktop tool needs the platform plugins to open a window, kt750 report
# the offscreen one and the Liberation fonts it embeds in its PDF, and both
# programs the SQLite driver of Qt SQL for the plant archive (what
# dpkg-shlibdeps cannot see); the Qt 6 libraries come from dpkg-shlibdeps,
# or are named here without it.
find_program(DPKG_SHLIBDEPS_PROGRAM dpkg-shlibdeps)
if(DPKG_SHLIBDEPS_PROGRAM)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6sql6-sqlite, fonts-liberation")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "libqt6core6 (>= 6.4), libqt6gui6 (>= 6.4), libqt6widgets6 (>= 6.4), libqt6serialport6 (>= 6.4), libqt6sql6 (>= 6.4), libqt6charts6 (>= 6.4), libqt6printsupport6 (>= 6.4), qt6-qpa-plugins, libqt6sql6-sqlite, fonts-liberation")
endif()
# Stripped binaries (as dh_strip would leave them).
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
