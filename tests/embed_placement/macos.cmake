# Mach-O objects for x86-64 macOS through clang, compiled and inspected only:
# without Apple's linker and SDK, the compilers are tried on a static
# library, which LLVM's archiver makes and nothing else finishes.
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER clang)
set(CMAKE_C_COMPILER_TARGET x86_64-apple-macos11)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
find_program(CMAKE_AR NAMES llvm-ar llvm-ar-19 llvm-ar-14)
find_program(CMAKE_RANLIB NAMES true)
set(CMAKE_INSTALL_NAME_TOOL "${CMAKE_RANLIB}")
