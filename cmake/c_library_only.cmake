# The installed tool needs nothing at run time but the C library. It uses no
# part of the C++ runtime while it runs, yet every start of a program linked
# with libstdc++ pays for loading and relocating it (and libm and libgcc_s
# behind it), and libstdc++ takes a heap block for its exception pool before
# main. Most files a build embeds are small, so that start-up is most of the
# tool's cost.
#
# - No exceptions: nothing in the tool throws, and without them no unwind
#   tables ask for the C++ personality routine.
# - No thread-safe guards around function-local statics: the tool runs one
#   thread, and the guards are calls into libstdc++.
# - The program is linked by the C compiler driver, which adds no C++ runtime
#   of its own; what the code calls from libgcc (the processor feature check)
#   comes from its static archive.
# - CMake still names libstdc++ and libm on that link line, for the C++ code
#   in it. --as-needed records them only if a symbol is taken from them, which
#   Debian's gcc does by default but clang does not.
#
# The compile flags go on the tool and its library, which the units link as
# the tool does; the units' and the fuzzer's own code keep exceptions, as
# GoogleTest and libFuzzer expect. The sanitized build keeps the C++ link:
# its runtimes hook the C++ allocation functions and need their C++ parts. A
# Windows build links the runtimes statically, so the flags alone keep out
# what the tool does not use.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  set(c_library_only_flags $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-threadsafe-statics>)
  target_compile_options(dolvenix_core PRIVATE ${c_library_only_flags})
  target_compile_options(dolvenix PRIVATE ${c_library_only_flags})
  if(NOT WIN32 AND NOT APPLE AND NOT DOLVENIX_SANITIZE)
    set_target_properties(dolvenix PROPERTIES LINKER_LANGUAGE C)
    target_link_options(dolvenix PRIVATE LINKER:--as-needed)
  endif()
endif()
