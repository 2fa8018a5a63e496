# Debian package of the command, its manual page and shell completions:
#   cd build/release && cpack -G DEB    (or: cpack --preset release)
# gives strandel_1.0.0_<arch>.deb.

set(CPACK_PACKAGE_NAME "strandel")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "the strandel project")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://github.com/strandel/strandel")
set(CPACK_PACKAGE_CONTACT "strandel developers <strandel@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "turn JSON files into one JSON Lines stream")
set(CPACK_PACKAGE_DESCRIPTION
    "strandel reads JSON files and writes one JSON Lines stream: every element\n\
of a top-level array, and every other top-level value, becomes one compact\n\
line with object keys in byte order, shortest round-trip numbers and\n\
HTML-safe string escapes. A file that fails is reported and the run goes on.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "strandel")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR "DEB")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# Library dependencies (libc, libm) are read from the binary where
# dpkg-shlibdeps is at hand.
find_program(STRANDEL_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(STRANDEL_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

# The compressed manual page, the changelog and the copyright file.
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/DebianPackageFiles.cmake")

include(CPack)
