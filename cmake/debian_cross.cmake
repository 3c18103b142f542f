# Shared part of the Linux cross toolchain files (cmake/<triplet>.cmake): the
# including file sets cross_triplet (the Debian triplet of the g++-<triplet>
# package) and cross_qemu (the qemu-user program that runs its binaries).
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${cross_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${cross_triplet}-g++)

# Libraries and headers come from the cross tree only; programs (Python,
# qemu) from the build host.
set(CMAKE_FIND_ROOT_PATH /usr/${cross_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# qemu-user (Debian package qemu-user) runs the tests, taking the target's
# loader and libraries from the cross tree; without it everything still
# builds, and the end-to-end tests are left out.
find_program(DOLVENIX_QEMU NAMES ${cross_qemu})
if(DOLVENIX_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${DOLVENIX_QEMU} -L /usr/${cross_triplet})
endif()
