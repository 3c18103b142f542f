# 64-bit file offsets for every target on every host. Where off_t is 32 bits
# (32-bit glibc, MinGW), open() refuses a file of 2 GiB or more with EOVERFLOW
# and fstat() fails on it, so a 32-bit build could not even open a large
# input; where off_t is 64 bits already the setting changes nothing. It is set
# here rather than in a toolchain file so that no build can be without it,
# and before any target is made so that all of them (the tool, its units and
# the tests' helpers) agree on the size of off_t and struct stat.
add_compile_definitions(_FILE_OFFSET_BITS=64)

# A C library that ignores the setting is caught here, not at the first file
# of 2 GiB.
include(CheckTypeSize)
set(CMAKE_REQUIRED_DEFINITIONS -D_FILE_OFFSET_BITS=64)
set(CMAKE_REQUIRED_QUIET ON)
check_type_size(off_t DOLVENIX_OFF_T LANGUAGE CXX)
unset(CMAKE_REQUIRED_DEFINITIONS)
unset(CMAKE_REQUIRED_QUIET)
if(DOLVENIX_OFF_T AND DOLVENIX_OFF_T LESS 8)
  message(FATAL_ERROR "off_t is ${DOLVENIX_OFF_T} bytes even with _FILE_OFFSET_BITS=64: "
                      "files of 2 GiB or more could not be read on this host")
endif()
