# Checked builds. DOLVENIX_SANITIZE builds the tool and its units with
# AddressSanitizer and UndefinedBehaviorSanitizer, any finding fatal, so that
# the whole test suite can run again on it. DOLVENIX_FUZZ adds the libFuzzer
# target under fuzz/ (clang only).
option(DOLVENIX_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(DOLVENIX_FUZZ "Build the libFuzzer target (needs clang)" OFF)
add_library(dolvenix_sanitizers INTERFACE)
if(DOLVENIX_SANITIZE)
  target_compile_options(dolvenix_sanitizers INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(dolvenix_sanitizers INTERFACE -fsanitize=address,undefined)
endif()
target_link_libraries(dolvenix_core PUBLIC dolvenix_sanitizers)
if(DOLVENIX_FUZZ)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_subdirectory(fuzz)
  else()
    message(WARNING "DOLVENIX_FUZZ needs clang; the fuzz target is left out")
  endif()
endif()
