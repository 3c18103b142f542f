# The CMake package that `find_package(dolvenix)` finds below the prefix: the
# installed tool as the imported target dolvenix::dolvenix, dolvenix_embed,
# and a version file that accepts any 1.x. Every path is relative to the
# prefix, so that --prefix, DESTDIR and the Debian package's /usr all work:
# the config file finds the installed header from where it lies itself.
include(CMakePackageConfigHelpers)
set(dolvenix_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/dolvenix)

install(EXPORT dolvenix_targets NAMESPACE dolvenix:: FILE dolvenix-targets.cmake
        DESTINATION ${dolvenix_package_dir} COMPONENT Development)
# The package's tool runs on the build machine, whatever a consumer builds
# for, so a 32-bit cross build may use a 64-bit package: the version file
# does not compare pointer sizes (dolvenix_embed checks the tool can run).
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/dolvenix-config-version.cmake
  COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/dolvenix-config.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/dolvenix-config.cmake
  INSTALL_DESTINATION ${dolvenix_package_dir} PATH_VARS CMAKE_INSTALL_INCLUDEDIR
  NO_SET_AND_CHECK_MACRO NO_CHECK_REQUIRED_COMPONENTS_MACRO)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/dolvenix-config.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/dolvenix-config-version.cmake
  ${CMAKE_CURRENT_LIST_DIR}/dolvenix_embed.cmake
  ${CMAKE_CURRENT_LIST_DIR}/dolvenix_embed_names.cmake
  ${CMAKE_CURRENT_LIST_DIR}/dolvenix_embed_assembler.cmake
  ${CMAKE_CURRENT_LIST_DIR}/dolvenix_embed_rules.cmake
  ${CMAKE_CURRENT_LIST_DIR}/dolvenix_embed_set.cmake
  ${CMAKE_CURRENT_LIST_DIR}/dolvenix_embed_stale.cmake
  DESTINATION ${dolvenix_package_dir} COMPONENT Development)
