# The toolchain's assembler, for LARGE, big files and sets: whether the C
# compiler driver assembles a GNU assembler source, the command that does,
# and what the tool's text costs where there is none.
include_guard(GLOBAL)

# Whether the C compiler driver assembles a GNU assembler source, as the
# step has it do: gcc, and clang and the compilers made from it, unless they
# take MSVC's part.
function(_dolvenix_embed_has_assembler out)
  if(CMAKE_C_COMPILER_ID MATCHES "^(GNU|Clang|AppleClang|IntelLLVM|ARMClang)$"
      AND NOT CMAKE_C_COMPILER_FRONTEND_VARIANT STREQUAL "MSVC")
    set(${out} ON PARENT_SCOPE)
  else()
    set(${out} OFF PARENT_SCOPE)
  endif()
endfunction()

# The command with which the step assembles a LARGE object, as a list: the C
# compiler with what selects its target, as CMake gives them to a compile,
# and the flags of every compile, but no launcher, which may run elsewhere.
function(_dolvenix_embed_assembler_command out)
  set(command "${CMAKE_C_COMPILER}")
  if(NOT "${CMAKE_C_COMPILER_ARG1}" STREQUAL "")
    separate_arguments(first NATIVE_COMMAND "${CMAKE_C_COMPILER_ARG1}")
    list(APPEND command ${first})
  endif()
  if(CMAKE_C_COMPILER_TARGET AND CMAKE_C_COMPILE_OPTIONS_TARGET)
    list(APPEND command "${CMAKE_C_COMPILE_OPTIONS_TARGET}${CMAKE_C_COMPILER_TARGET}")
  endif()
  if(CMAKE_C_COMPILER_EXTERNAL_TOOLCHAIN AND CMAKE_C_COMPILE_OPTIONS_EXTERNAL_TOOLCHAIN)
    list(APPEND command
      "${CMAKE_C_COMPILE_OPTIONS_EXTERNAL_TOOLCHAIN}${CMAKE_C_COMPILER_EXTERNAL_TOOLCHAIN}")
  endif()
  set(sysroot "${CMAKE_SYSROOT}")
  if(CMAKE_SYSROOT_COMPILE)
    set(sysroot "${CMAKE_SYSROOT_COMPILE}")
  endif()
  if(sysroot AND CMAKE_C_COMPILE_OPTIONS_SYSROOT)
    list(APPEND command "${CMAKE_C_COMPILE_OPTIONS_SYSROOT}${sysroot}")
  endif()
  if(APPLE)
    foreach(architecture IN LISTS CMAKE_OSX_ARCHITECTURES)
      list(APPEND command -arch "${architecture}")
    endforeach()
    if(CMAKE_OSX_SYSROOT AND CMAKE_C_SYSROOT_FLAG)
      list(APPEND command "${CMAKE_C_SYSROOT_FLAG}" "${CMAKE_OSX_SYSROOT}")
    endif()
    if(CMAKE_OSX_DEPLOYMENT_TARGET AND CMAKE_C_OSX_DEPLOYMENT_TARGET_FLAG)
      list(APPEND command "${CMAKE_C_OSX_DEPLOYMENT_TARGET_FLAG}${CMAKE_OSX_DEPLOYMENT_TARGET}")
    endif()
  endif()
  # The flags of the C compiles but their warnings, which are about C: the
  # source is the step's, and -Wpedantic holds an assembler source to C90,
  # where the empty label prefix is an empty macro argument. Nor a header
  # forced on every compile (-include), which holds C that no assembler
  # reads. -Wa, and the like stay.
  separate_arguments(flags NATIVE_COMMAND "${CMAKE_C_FLAGS}")
  set(its_file OFF)
  foreach(flag IN LISTS flags)
    if(its_file)
      set(its_file OFF)
    elseif(flag MATCHES "^(-include|-include-pch|--include)$")
      set(its_file ON)
    elseif(NOT flag MATCHES "^-(W[^,]*|w|pedantic|pedantic-errors)$|^-include.|^--include=")
      list(APPEND command "${flag}")
    endif()
  endforeach()
  set(${out} "${command}" PARENT_SCOPE)
endfunction()

# LARGE, for <file> of <target>: the ASSEMBLED field of its line, 1, for
# the step, which writes the assembler source of the object it makes. The file is a dependency
# of the step, as the tool's files are, and a file that a custom command
# makes is a source of the target as well, so that Make runs that command in
# the target too. Without an assembler, a warning, and an empty field: the
# tool's text.
function(_dolvenix_embed_large_assembled target file input out)
  _dolvenix_embed_has_assembler(assembler)
  if(NOT assembler)
    _dolvenix_embed_text_cost(1 cost)
    message(WARNING "dolvenix_embed: LARGE for ${file}: the C compiler (${CMAKE_C_COMPILER_ID}) has no "
      "GNU-compatible assembler to read the file, so it is compiled from the tool's text, which costs "
      "${cost} for each MiB")
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  get_source_file_property(generated "${input}" GENERATED)
  if(generated)
    set_source_files_properties("${input}" PROPERTIES HEADER_FILE_ONLY ON)
    target_sources("${target}" PRIVATE "${input}")
  endif()
  set(${out} 1 PARENT_SCOPE)
endfunction()

# What the tool's text of <mib> MiB costs a build: gcc 12 -O2 on x86-64,
# measured by bench/embed_large.py, at 1 and 16 MiB (clang 14 and 19 take
# about three quarters of it); and, as a third argument's variable where one
# is given, the compiler memory alone, in MiB.
function(_dolvenix_embed_text_cost mib out)
  math(EXPR seconds "${mib} * 2")
  math(EXPR memory "${mib} * 170")
  set(${out} "about ${seconds} s and ${memory} MiB of compiler memory" PARENT_SCOPE)
  if(ARGC GREATER 2)
    set(${ARGV2} "${memory}" PARENT_SCOPE)
  endif()
endfunction()

# The compiler memory, in MiB, past which a text draws a warning, as <out>,
# and the words for it, as <words_out>: the machine's memory, or 4 GiB where
# it has more, the most that a 32-bit compiler can address, and more than a
# build that runs compiles side by side leaves one of them. The machine's is
# read once in a configure, into a global property, which a test sets first
# to stand in for it.
function(_dolvenix_embed_memory_limit out words_out)
  get_property(memory GLOBAL PROPERTY DOLVENIX_EMBED_HOST_MEMORY)
  if("${memory}" STREQUAL "")
    cmake_host_system_information(RESULT memory QUERY TOTAL_PHYSICAL_MEMORY)
    set_property(GLOBAL PROPERTY DOLVENIX_EMBED_HOST_MEMORY "${memory}")
  endif()
  # A host that cannot tell gives no figure, or 0.
  if(memory MATCHES "^[1-9][0-9]*$" AND memory LESS 4096)
    set(${out} "${memory}" PARENT_SCOPE)
    set(${words_out} "the ${memory} MiB of this machine's memory" PARENT_SCOPE)
  else()
    set(${out} 4096 PARENT_SCOPE)
    set(${words_out} "4 GiB" PARENT_SCOPE)
  endif()
endfunction()

# The note for a file of <bytes> that is big already at the configure and
# compiled from the tool's text all the same: <why> is TEXT, where the call
# asks for it, or the C compiler's id, which has no assembler to read the
# file. Where the compiler would take more memory than the machine has, or
# than 4 GiB, it is a warning.
function(_dolvenix_embed_note_size file bytes why)
  math(EXPR mib "(${bytes} + 524288) / 1048576")
  _dolvenix_embed_text_cost(${mib} cost memory)
  if(why STREQUAL "TEXT")
    set(how "compiled from the tool's text, as TEXT asks, it costs ${cost}")
    set(instead "without TEXT the assembler reads the file, in a fraction of that")
  else()
    set(how "compiled from the tool's text it costs ${cost}")
    set(instead "the C compiler (${why}) has no GNU-compatible assembler to read the file instead")
  endif()
  _dolvenix_embed_memory_limit(limit limit_words)
  if(memory GREATER limit)
    message(WARNING "dolvenix_embed: ${file} is ${bytes} bytes (${mib} MiB): ${how}, past "
      "${limit_words}; ${instead}.")
  else()
    message(NOTICE "dolvenix_embed: ${file} is ${bytes} bytes (${mib} MiB): ${how}; ${instead}.")
  endif()
endfunction()

# <file> of <target>, <bytes> big already at the configure, which the
# assembler reads without LARGE: the first is kept, and how many came after
# it, for the one message of the configure (_dolvenix_embed_report_assembled),
# so that a build of many big files is not told the same for each.
function(_dolvenix_embed_count_assembled target file bytes)
  get_property(first GLOBAL PROPERTY DOLVENIX_EMBED_ASSEMBLED_FIRST)
  if("${first}" STREQUAL "")
    set_property(GLOBAL PROPERTY DOLVENIX_EMBED_ASSEMBLED_FIRST "${file}, for ${target}, is ${bytes} bytes")
    set_property(GLOBAL PROPERTY DOLVENIX_EMBED_ASSEMBLED_MORE 0)
  else()
    get_property(more GLOBAL PROPERTY DOLVENIX_EMBED_ASSEMBLED_MORE)
    math(EXPR more "${more} + 1")
    set_property(GLOBAL PROPERTY DOLVENIX_EMBED_ASSEMBLED_MORE "${more}")
  endif()
endfunction()

# The message of the big files that the assembler reads without LARGE, once
# every directory's end has run, with what TEXT is for: a compile cache or a
# distributed compile sees the text, and never the assembler's object.
function(_dolvenix_embed_report_assembled)
  get_property(first GLOBAL PROPERTY DOLVENIX_EMBED_ASSEMBLED_FIRST)
  if("${first}" STREQUAL "")
    return()
  endif()
  get_property(more GLOBAL PROPERTY DOLVENIX_EMBED_ASSEMBLED_MORE)
  set_property(GLOBAL PROPERTY DOLVENIX_EMBED_ASSEMBLED_FIRST "")
  if(more EQUAL 0)
    set(what "${first}, more than 1 MiB: the assembler reads it")
  elseif(more EQUAL 1)
    set(what "${first}, and 1 more file is bigger than 1 MiB: the assembler reads them")
  else()
    set(what "${first}, and ${more} more files are bigger than 1 MiB: the assembler reads them")
  endif()
  _dolvenix_embed_text_cost(1 cost)
  message(STATUS "dolvenix_embed: ${what}, as with LARGE, where the tool's text would cost "
    "${cost} for each MiB. TEXT in a call keeps its file to the text, for a compile cache or "
    "a distributed compile, which see the text and not the assembler's object.")
endfunction()
