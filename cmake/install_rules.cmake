# What `cmake --install` puts below the prefix: the tool, its manual page and
# the header for embedding, all at paths relative to the prefix so that
# --prefix and DESTDIR work. The tool is also exported for the CMake package
# (package_config.cmake).
install(TARGETS dolvenix EXPORT dolvenix_targets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
install(FILES man/dolvenix.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT Manual)
# What dolvenix_embed wraps around the tool's text, for every build system:
# the CMake package finds it here too.
install(FILES include/dolvenix_embed.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Development)
# A stripped install (`cmake --install --strip`, and the Debian package) also
# drops the compilers' version notes in .comment, which the program never
# reads, as Debian's own packaging tools do.
if(CMAKE_STRIP)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:dolvenix>\"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()" COMPONENT Runtime)
endif()
