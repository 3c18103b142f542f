# Builds dolvenix.com for DOS on a 386 or later with Debian's 32-bit x86 cross
# compiler (g++-i686-linux-gnu), whose -m16 makes real-mode code, and runs the
# tests in DOSBox (Debian package dosbox):
#   cmake -S . -B build-dos -DCMAKE_TOOLCHAIN_FILE=cmake/dos.cmake
# DOS has no C library for this compiler; the tool brings its own small layer
# (dos/), and only the compiler's headers are used.
set(CMAKE_SYSTEM_NAME DOS)
set(CMAKE_SYSTEM_PROCESSOR i386)

set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
set(CMAKE_ASM_COMPILER i686-linux-gnu-gcc)

# The flags that make its code a DOS program's come with the DOS layer
# (dos/CMakeLists.txt), so that no CMAKE_CXX_FLAGS of a user's can drop them.

# The compiler cannot link a test program without the DOS layer.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
