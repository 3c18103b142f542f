# What `cmake --install` puts below the prefix: the tool and its manual page,
# both at paths relative to the prefix so that --prefix and DESTDIR work. The
# tool is also exported for the CMake package (package_config.cmake).
install(TARGETS dolvenix EXPORT dolvenix_targets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
install(FILES man/dolvenix.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT Manual)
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
