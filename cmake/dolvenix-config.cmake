# Found by find_package(dolvenix): the tool as dolvenix::dolvenix, and
# dolvenix_embed, which needs CMake 3.20.
if(CMAKE_VERSION VERSION_LESS 3.20)
  set(dolvenix_FOUND FALSE)
  set(dolvenix_NOT_FOUND_MESSAGE "dolvenix_embed needs CMake 3.20 or later")
  return()
endif()
include(${CMAKE_CURRENT_LIST_DIR}/dolvenix-targets.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/dolvenix_embed.cmake)
