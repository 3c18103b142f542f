# Cross-builds dolvenix for 32-bit x86 Linux with Debian's g++-i686-linux-gnu
# and runs what it builds through qemu-i386:
#   cmake -S . -B build-i686-linux-gnu -DCMAKE_TOOLCHAIN_FILE=cmake/i686-linux-gnu.cmake
set(CMAKE_SYSTEM_PROCESSOR i686)
set(cross_triplet i686-linux-gnu)
set(cross_qemu qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/debian_cross.cmake)

# An x86-64 kernel runs i386 programs itself, with the 32-bit system calls
# that qemu-user would turn into the host's 64-bit ones (hiding, for one, a
# build without large-file support). There the tests start each program
# natively, through the cross tree's own loader, in place of qemu.
if(CMAKE_HOST_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$"
   AND EXISTS /usr/${cross_triplet}/lib/ld-linux.so.2)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      /usr/${cross_triplet}/lib/ld-linux.so.2 --library-path /usr/${cross_triplet}/lib)
endif()
