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
# - The link asks for libraries --as-needed: the C++ driver still names
#   libstdc++ and libm, and the linker then records only those that a symbol
#   is taken from, which here is none. What the code needs of libgcc (the
#   processor feature check, and on 32-bit ARM the 64-bit division of the
#   byte count) comes from its static archive, -static-libgcc, where the C++
#   driver would take it from libgcc_s first. The install check reads the
#   binary's NEEDED entries, so anything that pulls the C++ runtime back in
#   fails there.
#
# The compile flags go on the tool and its library, which the units link as
# the tool does; the units' and the fuzzer's own code keep exceptions, as
# GoogleTest and libFuzzer expect. The sanitized build links as before: its
# runtimes hook the C++ allocation functions and need their C++ parts. A
# Windows build links the runtimes statically, so the flags alone keep out
# what the tool does not use.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  set(c_library_only_flags $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-threadsafe-statics>)
  target_compile_options(dolvenix_core PRIVATE ${c_library_only_flags})
  target_compile_options(dolvenix PRIVATE ${c_library_only_flags})
  if(NOT WIN32 AND NOT APPLE AND NOT DOLVENIX_SANITIZE)
    target_link_options(dolvenix PRIVATE -static-libgcc LINKER:--as-needed)
  endif()
endif()
