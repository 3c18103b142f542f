# What `cmake --install` puts below the prefix: the tool, its manual page, the
# header for embedding and the documentation, all at paths relative to the prefix so that
# --prefix and DESTDIR work. The tool is also exported for the CMake package
# (package_config.cmake).
install(TARGETS dolvenix EXPORT dolvenix_targets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
install(FILES man/dolvenix.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT Manual)
# The scanner of a set for Make and Meson, with 1.4's command lines.
install(TARGETS dolvenix_directory EXPORT dolvenix_targets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
install(FILES man/dolvenix-directory.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT Manual)
# The build step of dolvenix_embed and dolvenix_embed_directory, the one
# program that the CMake package runs.
install(TARGETS dolvenix_embed_generator EXPORT dolvenix_targets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
install(FILES man/dolvenix-embed.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT Manual)
# What dolvenix_embed wraps around the tool's text, for every build system:
# the CMake package finds it here too.
install(FILES include/dolvenix_embed.h include/dolvenix_embed_incbin.h include/dolvenix_directory.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Development)
# The README and docs/ as in the sources, README.md beside docs/ so that the
# links between them hold in share/doc/dolvenix too (the manual page points
# there). The Debian package takes the same files.
install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT Documentation)
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs COMPONENT Documentation
        FILES_MATCHING PATTERN "*.md")
# The examples that docs/embedding.md quotes, beside it, each built against the
# install it came with. Named one by one: an example built in the source tree
# leaves its program and generated files there, which no install takes.
set(dolvenix_example_files
    message.txt src/main.c cmake/CMakeLists.txt
    make/Makefile make/embed.c make/message.h
    meson/meson.build meson/meson_options.txt meson/embed.c meson/message.h meson/large/meson.build
    set/show_assets.c set/assets/hello.txt set/assets/index.html set/assets/css/site.css
    set/cmake/CMakeLists.txt set/make/Makefile set/meson/meson.build set/meson/meson_options.txt
    web/CMakeLists.txt web/server.cpp web/site/index.html web/site/style.css web/site/app.js
    web/site/data.json web/site/img/dot.png web/site/docs/index.html)
foreach(file IN LISTS dolvenix_example_files)
  get_filename_component(folder "examples/${file}" DIRECTORY)
  install(FILES examples/${file} DESTINATION ${CMAKE_INSTALL_DOCDIR}/${folder}
          COMPONENT Documentation)
endforeach()
# A stripped install (`cmake --install --strip`, and the Debian package) also
# drops the compilers' version notes in .comment, which the program never
# reads, as Debian's own packaging tools do.
if(CMAKE_STRIP)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:dolvenix>\"
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:dolvenix_directory>\"
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:dolvenix_embed_generator>\"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()" COMPONENT Runtime)
endif()
