# What `cmake --install` puts below the prefix: the tool and its manual page,
# both at paths relative to the prefix so that --prefix and DESTDIR work. The
# tool is also exported for the CMake package (package_config.cmake).
install(TARGETS dolvenix EXPORT dolvenix_targets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
install(FILES man/dolvenix.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT Manual)
