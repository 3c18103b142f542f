# GoogleTest for a Linux cross build. Debian's libgtest-dev holds the library
# for the build machine only, but the googletest package it pulls in ships
# the sources; built here with the cross compiler, they let the units run on
# the target through its emulator. Windows builds and builds without an
# emulator leave the units out, as before.
set(DOLVENIX_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for a cross build")
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_CROSSCOMPILING_EMULATOR
   AND EXISTS ${DOLVENIX_GTEST_SOURCE}/CMakeLists.txt)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${DOLVENIX_GTEST_SOURCE} ${CMAKE_CURRENT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # Not this project's code: its warnings (gcc 12 finds a -Wrestrict one in
  # gtest.cc) are not ours to act on.
  target_compile_options(gtest PRIVATE -w)
  target_compile_options(gtest_main PRIVATE -w)
elseif(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  message(STATUS "No GoogleTest sources in ${DOLVENIX_GTEST_SOURCE} or no emulator: the units are left out")
endif()
