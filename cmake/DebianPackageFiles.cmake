# Adds to the files staged for the Debian package what Debian asks of every
# package: the manual page compressed, a changelog and a copyright file made
# from LICENSE. CPack runs it after staging and before packing (see
# CPACK_PRE_BUILD_SCRIPTS in Packaging.cmake), so a plain `cmake --install`
# keeps the uncompressed page and gets none of these.

if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${root}/share/doc/${CPACK_PACKAGE_NAME}")
file(MAKE_DIRECTORY "${doc}")

# gzip -9n: the highest compression and no name or time stamp in the header,
# so the same input always gives the same bytes.
function(gzip_in_place path)
  execute_process(COMMAND gzip -9nf "${path}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${path} failed: ${status}")
  endif()
  file(CHMOD "${path}.gz" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endfunction()

file(GLOB pages "${root}/share/man/man*/*.[1-9]")
foreach(page IN LISTS pages)
  gzip_in_place("${page}")
endforeach()

# The changelog of a package built from its own sources, newest entry first.
# A new version needs a new entry here.
set(newest_entry "1.0.0")
if(NOT CPACK_PACKAGE_VERSION STREQUAL newest_entry)
  message(FATAL_ERROR "the changelog in ${CMAKE_CURRENT_LIST_FILE} has no entry for ${CPACK_PACKAGE_VERSION}")
endif()
file(WRITE "${doc}/changelog"
"${CPACK_PACKAGE_NAME} (${newest_entry}) unstable; urgency=medium

  * First release: converts JSON files into one JSON Lines stream, with a
    manual page and completions for bash and zsh.

 -- ${CPACK_DEBIAN_PACKAGE_MAINTAINER}  Thu, 17 Dec 2026 12:00:00 +0000
")
gzip_in_place("${doc}/changelog")

# The copyright file in Debian's machine-readable format. LICENSE is the MIT
# text, which Debian names Expat: its "Copyright (c) YEAR HOLDER" line gives
# the Copyright field and what follows it the license text.
file(STRINGS "${CPACK_RESOURCE_FILE_LICENSE}" license_lines)
set(notice "")
set(body "")
foreach(line IN LISTS license_lines)
  if(notice STREQUAL "")
    if(line MATCHES "^Copyright \\(c\\) (.+)$")
      set(notice "${CMAKE_MATCH_1}")
    endif()
  elseif(line STREQUAL "")
    string(APPEND body " .\n")
  else()
    string(APPEND body " ${line}\n")
  endif()
endforeach()
if(notice STREQUAL "" OR body STREQUAL "")
  message(FATAL_ERROR "${CPACK_RESOURCE_FILE_LICENSE} has no copyright line followed by a license text")
endif()
string(REGEX REPLACE "^ \\.\n" "" body "${body}")
file(WRITE "${doc}/copyright"
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${CPACK_PACKAGE_NAME}
Upstream-Contact: ${CPACK_DEBIAN_PACKAGE_MAINTAINER}
Source: ${CPACK_PACKAGE_HOMEPAGE_URL}

Files: *
Copyright: ${notice}
License: Expat
${body}")
file(CHMOD "${doc}/copyright" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# Directories are made with the builder's umask; a package has them 0755.
file(GLOB_RECURSE staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(path IN LISTS staged)
  if(IS_DIRECTORY "${path}" AND NOT IS_SYMLINK "${path}")
    file(CHMOD "${path}" PERMISSIONS
         OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
