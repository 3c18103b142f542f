# Hardening of the binaries built for ELF hosts, with the flags Debian builds
# its own packages with: fortified libc calls, stack protection, and a global
# offset table made read-only once the program has started (relro + now).
# Position-independent executables are left to the compilers' defaults, which
# on Debian are on (lintian would warn otherwise).
# The Windows build keeps its own linker's defaults (ASLR and DEP).
add_library(dolvenix_hardening INTERFACE)
target_link_libraries(dolvenix_core PUBLIC dolvenix_hardening)

if(WIN32 OR APPLE OR NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  return()
endif()

include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)
check_cxx_compiler_flag(-fstack-protector-strong DOLVENIX_HAS_STACK_PROTECTOR)
if(DOLVENIX_HAS_STACK_PROTECTOR)
  target_compile_options(dolvenix_hardening INTERFACE -fstack-protector-strong)
endif()
check_linker_flag(CXX "LINKER:-z,relro,-z,now" DOLVENIX_HAS_BIND_NOW)
if(DOLVENIX_HAS_BIND_NOW)
  target_link_options(dolvenix_hardening INTERFACE "LINKER:-z,relro,-z,now")
endif()
# _FORTIFY_SOURCE needs the optimiser (glibc warns without it), and the
# sanitizers check the same calls better, so the checked builds go without.
if(NOT DOLVENIX_SANITIZE AND NOT DOLVENIX_FUZZ)
  # Undefined first: some toolchains define it already, at another level.
  target_compile_options(dolvenix_hardening INTERFACE
    "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
endif()
