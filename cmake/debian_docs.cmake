# The package's documentation files, as Debian's policy asks for every
# package: usr/share/doc/dolvenix/copyright and, this being a native package,
# changelog.gz. Like the gzipped manual page they go into the package only
# (component PackagedDocs), not into a plain `cmake --install`.
#
# debian/changelog is where a release is written down; its top entry must be
# the version in project(), so that the package cannot carry a version whose
# changes nobody recorded. `dch -v X.Y.Z` from the source tree adds an entry.

set(changelog ${CMAKE_CURRENT_SOURCE_DIR}/debian/changelog)
set(license_file ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${changelog} ${license_file} ${CMAKE_CURRENT_SOURCE_DIR}/debian/copyright.in)

file(STRINGS ${changelog} changelog_top LIMIT_COUNT 1 REGEX "^[^ \t]")
if(NOT changelog_top MATCHES "^([a-z0-9][a-z0-9.+-]*) \\(([^)]+)\\) ")
  message(FATAL_ERROR "debian/changelog does not start with an entry line: '${changelog_top}'")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_NAME OR NOT CMAKE_MATCH_2 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR
    "project() is ${PROJECT_NAME} ${PROJECT_VERSION}, but the top entry of debian/changelog is "
    "${CMAKE_MATCH_1} ${CMAKE_MATCH_2}: add an entry for ${PROJECT_VERSION} (dch -v ${PROJECT_VERSION})")
endif()

# The copyright file takes holder, year and text from LICENSE, so the two
# always agree. In its format a blank line inside a field is " ." and every
# other line of the text is indented by one blank.
file(READ ${license_file} license)
string(REPLACE "\r" "" license "${license}")
if(NOT license MATCHES "\nCopyright \\(c\\) ([^\n]+)\n")
  message(FATAL_ERROR "LICENSE has no 'Copyright (c) YEAR HOLDER' line")
endif()
set(license_copyright ${CMAKE_MATCH_1})
string(FIND "${license}" "Permission is hereby granted" text_start)
if(text_start EQUAL -1)
  message(FATAL_ERROR "LICENSE does not hold the MIT licence's text")
endif()
string(SUBSTRING "${license}" ${text_start} -1 license_text)
string(STRIP "${license_text}" license_text)
string(REPLACE "\n\n" "\n.\n" license_text "${license_text}")
string(REPLACE "\n" "\n " license_text " ${license_text}")
set(packaged_copyright ${CMAKE_CURRENT_BINARY_DIR}/copyright)
configure_file(debian/copyright.in ${packaged_copyright} @ONLY)

if(GZIP_EXECUTABLE)
  set(packaged_changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
  gzip_for_package(packaged_changelog ${changelog} ${packaged_changelog})
else()
  set(packaged_changelog ${changelog})
endif()
install(FILES ${packaged_copyright} ${packaged_changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR}
        COMPONENT PackagedDocs EXCLUDE_FROM_ALL)
list(APPEND CPACK_COMPONENTS_ALL PackagedDocs)
