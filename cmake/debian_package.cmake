# The Debian package, built by `cpack -G DEB`. A plain install gets the manual
# page as written; the package gets a gzipped copy, as Debian's policy asks.
# gzip -n leaves out the name and time stamp so that the same page always
# gives the same bytes.

find_program(GZIP_EXECUTABLE gzip)

# Makes `output`, the gzipped `source`, in every build (target `name`); the
# text goes to a temporary name first, so a failed run leaves no file that
# looks up to date.
function(gzip_for_package name source output)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${GZIP_EXECUTABLE} -9nc ${source} > ${output}.tmp
    COMMAND ${CMAKE_COMMAND} -E rename ${output}.tmp ${output}
    DEPENDS ${source}
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${output})
endfunction()

if(GZIP_EXECUTABLE)
  set(packaged_man_page ${CMAKE_CURRENT_BINARY_DIR}/dolvenix.1.gz)
  gzip_for_package(packaged_man_page ${CMAKE_CURRENT_SOURCE_DIR}/man/dolvenix.1 ${packaged_man_page})
  set(packaged_scanner_page ${CMAKE_CURRENT_BINARY_DIR}/dolvenix-directory.1.gz)
  gzip_for_package(packaged_scanner_page ${CMAKE_CURRENT_SOURCE_DIR}/man/dolvenix-directory.1
                   ${packaged_scanner_page})
  set(packaged_generator_page ${CMAKE_CURRENT_BINARY_DIR}/dolvenix-embed.1.gz)
  gzip_for_package(packaged_generator_page ${CMAKE_CURRENT_SOURCE_DIR}/man/dolvenix-embed.1
                   ${packaged_generator_page})
  install(FILES ${packaged_man_page} ${packaged_scanner_page} ${packaged_generator_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT PackagedManual EXCLUDE_FROM_ALL)
  set(CPACK_COMPONENTS_ALL Runtime Development Documentation PackagedManual)
else()
  message(STATUS "gzip not found: the Debian package gets the manual page uncompressed")
  set(CPACK_COMPONENTS_ALL Runtime Development Documentation Manual)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/debian_docs.cmake)

set(CPACK_PACKAGE_NAME dolvenix)
set(CPACK_PACKAGE_VENDOR "dolvenix developers")
set(CPACK_PACKAGE_CONTACT "dolvenix developers <dolvenix@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION [[
dolvenix writes the bytes of any file to standard output as the C
declaration of a char array named hexdata, sixteen hexadecimal entries
to a line, closed by a zero element and the byte count. Compiled into
another program, the array carries the file's bytes inside it. The CMake
package that comes with it, dolvenix_embed(<target> <file>), compiles a
file's bytes into a target under a name of its own in one line.]])
set(CPACK_STRIP_FILES ON)
# One package of the chosen components: the plain page stays out of it.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps (from dpkg-dev) turns the libraries the binary links into
# versioned Depends, so they follow the toolchain that built it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The libraries that the scanner opens for a set's HASH and COMPRESS, which
# no binary links: recommended, as a set without them needs none.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libnettle8, zlib1g, libbrotli1, libzstd1")
include(CPack)
