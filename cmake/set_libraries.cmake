# The libraries of a set's HASH and COMPRESS for the scanner and the
# generator (dolvenix_writers): see CMakeLists.txt. On Linux each is found
# here by its headers and its shared library, whose SONAME the program opens
# when an option asks for it (dlopen): a set without them, and the package,
# need the C library alone, and the distribution's library, not a copy of
# it, is the one that runs. A Windows program carries its libraries, so
# there zlib, the one the distribution builds for MinGW-w64
# (libz-mingw-w64-dev), is linked in from its static library: no DLL to
# ship beside the .exe.
find_package(PkgConfig QUIET)
find_package(Threads)
if(Threads_FOUND)
  target_link_libraries(dolvenix_writers PRIVATE Threads::Threads)
endif()
# name: the macro's and option's word; module: pkg-config's; library: the
# one to open.
foreach(entry IN ITEMS "NETTLE|nettle|nettle" "ZLIB|zlib|z" "BROTLI|libbrotlienc|brotlienc" "ZSTD|libzstd|zstd")
  string(REPLACE "|" ";" entry "${entry}")
  list(POP_FRONT entry name module library)
  option(DOLVENIX_WITHOUT_${name} "build the set's scanner without ${module}" OFF)
  set(soname "")
  if(NOT DOLVENIX_WITHOUT_${name} AND NOT CMAKE_CROSSCOMPILING AND NOT WIN32 AND PkgConfig_FOUND
      AND CMAKE_OBJDUMP)
    if(name STREQUAL "ZLIB")
      # CMake's own module, which knows zlib's names on every host.
      find_package(ZLIB QUIET)
      set(dolvenix_ZLIB_FOUND ${ZLIB_FOUND})
      set(dolvenix_ZLIB_INCLUDE_DIRS ${ZLIB_INCLUDE_DIRS})
      if(ZLIB_FOUND)
        list(GET ZLIB_LIBRARIES 0 DOLVENIX_ZLIB_LIBRARY)
      endif()
    else()
      pkg_check_modules(dolvenix_${name} QUIET ${module})
    endif()
    if(dolvenix_${name}_FOUND)
      if(NOT name STREQUAL "ZLIB")
        find_library(DOLVENIX_${name}_LIBRARY NAMES lib${library}.so HINTS ${dolvenix_${name}_LIBRARY_DIRS})
      endif()
      if(DOLVENIX_${name}_LIBRARY)
        execute_process(COMMAND "${CMAKE_OBJDUMP}" -p "${DOLVENIX_${name}_LIBRARY}"
          OUTPUT_VARIABLE dynamic ERROR_QUIET)
        if(dynamic MATCHES "SONAME +([^ \n]+)")
          set(soname "${CMAKE_MATCH_1}")
        endif()
      endif()
    endif()
  endif()
  set(linked "")
  if(name STREQUAL "ZLIB" AND WIN32 AND NOT DOLVENIX_WITHOUT_ZLIB)
    # Searched in the MinGW tree (the toolchain's find root) alone; the
    # static library by its own name, where FindZLIB would take the import
    # library of the DLL.
    find_path(DOLVENIX_ZLIB_INCLUDE_DIR zlib.h)
    find_library(DOLVENIX_ZLIB_STATIC_LIBRARY NAMES libz.a)
    if(DOLVENIX_ZLIB_INCLUDE_DIR AND DOLVENIX_ZLIB_STATIC_LIBRARY)
      set(linked "${DOLVENIX_ZLIB_STATIC_LIBRARY}")
    endif()
  endif()
  if(linked)
    target_include_directories(dolvenix_writers SYSTEM PRIVATE ${DOLVENIX_${name}_INCLUDE_DIR})
    target_link_libraries(dolvenix_writers PRIVATE "${linked}")
    target_compile_definitions(dolvenix_writers PRIVATE DOLVENIX_HAVE_${name}=1 DOLVENIX_${name}_LINKED=1)
  elseif(soname)
    target_include_directories(dolvenix_writers SYSTEM PRIVATE ${dolvenix_${name}_INCLUDE_DIRS})
    target_compile_definitions(dolvenix_writers PRIVATE DOLVENIX_HAVE_${name}=1
      "DOLVENIX_${name}_SONAME=\"${soname}\"")
  else()
    target_compile_definitions(dolvenix_writers PRIVATE DOLVENIX_HAVE_${name}=0)
    message(STATUS "dolvenix-directory: no ${module}, so a set's option that needs it is refused")
  endif()
endforeach()
target_link_libraries(dolvenix_writers PRIVATE ${CMAKE_DL_LIBS})
