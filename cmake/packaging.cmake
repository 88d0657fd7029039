# What an install puts beside bin/brox, and the Debian and tar packages made from that tree.

# Every install (from source, the tar archive, the .deb) has the README, brox's changelog and
# the copyright file beside it.
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md
              ${PROJECT_SOURCE_DIR}/packaging/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The README shows the picture of the notice's life by its path in the source tree.
install(FILES ${PROJECT_SOURCE_DIR}/docs/notice-life.svg DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

# Files only the Debian package carries: its Debian changelog (changelog.gz: the package is
# native, made by the project itself), which dpkg's tools and lintian read, and the lintian
# override for the static binary. The date comes from SOURCE_DATE_EPOCH when that is set, for
# reproducible packages.
string(TIMESTAMP BROX_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(BROX_PACKAGE_MAINTAINER "brox maintainers <maintainers@users.noreply.c-seed-449a6fc6.example>"
    CACHE STRING "Maintainer field of the Debian package")
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in
               ${CMAKE_CURRENT_BINARY_DIR}/changelog @ONLY)
brox_gzip_file(${CMAKE_CURRENT_BINARY_DIR}/changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT deb EXCLUDE_FROM_ALL)
if(BROX_STATIC)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME brox
          COMPONENT deb EXCLUDE_FROM_ALL)
endif()
add_custom_target(brox_package_changelog ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)

set(CPACK_PACKAGE_NAME brox)
set(CPACK_PACKAGE_VENDOR "brox maintainers")
set(CPACK_PACKAGE_CONTACT "${BROX_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Stop hook that announces version changes of the zub plugin")
# Debian shows the description as it is: lines under 80 columns.
set(CPACK_PACKAGE_DESCRIPTION
  "brox is the command-line tool a plugin host runs as its Stop hook.\n\
brox hook-idle remembers the last version the user was told about; when the\n\
installed version is newer, it enqueues one version-change block into the\n\
SQLite message spool of the session's perch and prints nothing.\n\
brox version-remind sets that remembered version.")
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_FILE_NAME "brox-${PROJECT_VERSION}-${CMAKE_SYSTEM_PROCESSOR}")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
# The tar archive holds the plain install tree; the .deb adds the Debian-only files (the `deb`
# component, which a plain install leaves out). The man page names the documentation directory
# of the configured prefix: the package preset configures /usr, where the .deb installs.
configure_file(${PROJECT_SOURCE_DIR}/packaging/cpack-per-generator.cmake.in
               ${CMAKE_CURRENT_BINARY_DIR}/cpack-per-generator.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_BINARY_DIR}/cpack-per-generator.cmake)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${BROX_PACKAGE_MAINTAINER}")
if(BROX_STATIC)
  # A fully static binary needs no shared library at all.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "")
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

include(CPack)
