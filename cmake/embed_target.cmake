# The tool under the name that dolvenix_embed runs, the same here as in the
# installed package, and the function itself, with the header it compiles
# around the tool's text, for this tree and any project that brings dolvenix in. The tool records the system it is built for, so
# that dolvenix_embed refuses to run one that the build machine cannot.
add_executable(dolvenix::dolvenix ALIAS dolvenix)
add_executable(dolvenix::directory ALIAS dolvenix_directory)
add_executable(dolvenix::embed ALIAS dolvenix_embed_generator)
set_target_properties(dolvenix dolvenix_directory dolvenix_embed_generator PROPERTIES
  DOLVENIX_RUNS_ON "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}"
  EXPORT_PROPERTIES DOLVENIX_RUNS_ON)
set(dolvenix_embed_header ${CMAKE_CURRENT_LIST_DIR}/../include/dolvenix_embed.h)
include(${CMAKE_CURRENT_LIST_DIR}/dolvenix_embed.cmake)
