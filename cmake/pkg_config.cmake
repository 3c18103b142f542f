# dolvenix.pc, for the build systems that find packages through pkg-config
# (Meson's dependency('dolvenix'), a Makefile's $(shell pkg-config ...)): the
# header's directory as Cflags, and the tool's path as the variable dolvenix.
#
# It goes to share/pkgconfig: nothing in it depends on the architecture (a
# path to a header and one to a program that runs on the build machine), and
# that is the directory both the native pkg-config and Debian's cross
# pkg-config wrappers search, where a cross build wants the build machine's
# tool. lintian also warns of an architecture-dependent package that puts a
# .pc file into /usr/lib/pkgconfig, which no cross build finds.
#
# Every path is relative to the .pc file's own directory (${pcfiledir}), so
# the prefix given to `cmake --install --prefix`, DESTDIR staging, the Debian
# package and a package unpacked elsewhere all name their own files.
set(dolvenix_pc_dir ${CMAKE_INSTALL_DATAROOTDIR}/pkgconfig)

# A directory given as an absolute path stays one; a relative one is reached
# from the prefix.
function(dolvenix_pc_path out dir)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "\${prefix}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

if(IS_ABSOLUTE "${dolvenix_pc_dir}")
  message(FATAL_ERROR "dolvenix.pc needs CMAKE_INSTALL_DATAROOTDIR below the prefix, not ${CMAKE_INSTALL_DATAROOTDIR}")
endif()
# From <prefix>/share/pkgconfig back to <prefix>: one .. per component.
string(REGEX REPLACE "[^/]+" ".." dolvenix_pc_to_prefix "${dolvenix_pc_dir}")
dolvenix_pc_path(dolvenix_pc_bindir "${CMAKE_INSTALL_BINDIR}")
dolvenix_pc_path(dolvenix_pc_includedir "${CMAKE_INSTALL_INCLUDEDIR}")

configure_file(${CMAKE_CURRENT_LIST_DIR}/dolvenix.pc.in ${CMAKE_CURRENT_BINARY_DIR}/dolvenix.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/dolvenix.pc DESTINATION ${dolvenix_pc_dir}
        COMPONENT Development)
