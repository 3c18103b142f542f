# Cross-builds dolvenix.exe for 64-bit Windows with MinGW-w64 (Debian package
# g++-mingw-w64-x86-64) and runs what it builds through Wine:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_triple}-gcc)
set(CMAKE_CXX_COMPILER ${mingw_triple}-g++)
set(CMAKE_RC_COMPILER ${mingw_triple}-windres)

# Libraries and headers come from the MinGW tree only; programs (Python, Wine)
# from the build host.
set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static C and C++ runtimes (and winpthread, where the compiler uses it), so
# that the .exe runs on a machine without MinGW's DLLs next to it.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# Wine (Debian packages wine and wine64) runs the tests; without it the .exe
# still builds, and the end-to-end tests are left out.
find_program(DOLVENIX_WINE NAMES wine)
if(DOLVENIX_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${DOLVENIX_WINE})
endif()
