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

# The format and machine of the target's objects, as dolvenix-embed's
# writer names them (src/object_writer.cc), or empty where the writer does
# not know them or DOLVENIX_EMBED_WRITE_OBJECTS is off: the assembler's path
# then, and the text where there is none. Read from the headers of the
# object that the C compiler makes of a small file, in a static library
# (try_compile links nothing, which a toolchain without a C library allows),
# once for each toolchain: CMake's own variables cannot tell i386 from x32
# (both 4-byte pointers on x86-64) nor a RISC-V or PowerPC calling
# convention, which the object's flags say and the linker compares. The
# generator may be a target of this very tree, not yet built, so the
# configure reads the headers itself, by the writer's rules. Link-time
# optimisation is off for the small file alone: its intermediate form is no
# object that says the machine.
function(_dolvenix_embed_object_format out)
  set(${out} "" PARENT_SCOPE)
  # C is what the probe is compiled with; a call that embeds anything has
  # checked that it is enabled.
  get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
  if(NOT DOLVENIX_EMBED_WRITE_OBJECTS OR NOT "C" IN_LIST languages)
    return()
  endif()
  string(SHA1 key "${CMAKE_C_COMPILER}|${CMAKE_C_COMPILER_ARG1}|${CMAKE_C_COMPILER_TARGET}|${CMAKE_C_FLAGS}|${CMAKE_SYSROOT}|${CMAKE_OSX_ARCHITECTURES}|${CMAKE_OSX_SYSROOT}")
  if(DOLVENIX_EMBED_OBJECT_FORMAT_KEY STREQUAL key)
    set(${out} "${DOLVENIX_EMBED_OBJECT_FORMAT}" PARENT_SCOPE)
    return()
  endif()
  # Beside the targets' folders, not among them: any name may be a target's.
  set(probe_dir "${CMAKE_BINARY_DIR}/CMakeFiles/dolvenix_embed_object_format")
  file(WRITE "${probe_dir}/probe.c" "int dolvenix_probe = 1;\n")
  set(no_lto "")
  if(CMAKE_C_COMPILER_FRONTEND_VARIANT STREQUAL "MSVC" OR CMAKE_C_COMPILER_ID STREQUAL "MSVC")
    set(no_lto /GL-)
  elseif(CMAKE_C_COMPILER_ID MATCHES "GNU|Clang|IntelLLVM")
    set(no_lto -fno-lto)
  endif()
  set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
  try_compile(compiled "${probe_dir}/build" SOURCES "${probe_dir}/probe.c"
    COMPILE_DEFINITIONS ${no_lto} COPY_FILE "${probe_dir}/probe.a")
  set(format "")
  if(compiled)
    _dolvenix_embed_archive_object_format("${probe_dir}/probe.a" format)
  endif()
  set(DOLVENIX_EMBED_OBJECT_FORMAT "${format}" CACHE INTERNAL "the format of the C compiler's objects")
  set(DOLVENIX_EMBED_OBJECT_FORMAT_KEY "${key}" CACHE INTERNAL "the toolchain it was found for")
  set(${out} "${format}" PARENT_SCOPE)
endfunction()

# <count> bytes at <offset> of the hex text <hex> as a number, little-endian
# or, with <big> on, big-endian.
function(_dolvenix_embed_hex_number hex offset count big out)
  set(number 0)
  foreach(i RANGE 1 ${count})
    if(big)
      math(EXPR at "(${offset} + ${i} - 1) * 2")
    else()
      math(EXPR at "(${offset} + ${count} - ${i}) * 2")
    endif()
    string(SUBSTRING "${hex}" ${at} 2 byte)
    math(EXPR number "${number} * 256 + 0x${byte}")
  endforeach()
  set(${out} "${number}" PARENT_SCOPE)
endfunction()

# The writer's format of the first object member of the archive <archive>
# (the ar format of every toolchain here and of MSVC's lib), or empty. The
# members before it are the symbol tables and the long names ("/", "//",
# "/SYM64/", "__.SYMDEF"); a BSD name "#1/<n>" is the member's first n bytes.
function(_dolvenix_embed_archive_object_format archive out)
  set(${out} "" PARENT_SCOPE)
  file(SIZE "${archive}" size)
  file(READ "${archive}" magic LIMIT 8)
  if(NOT magic STREQUAL "!<arch>\n")
    return()
  endif()
  set(at 8)
  while(at LESS size)
    file(READ "${archive}" header OFFSET ${at} LIMIT 60)
    string(SUBSTRING "${header}" 48 10 member_size)
    string(STRIP "${member_size}" member_size)
    if(NOT member_size MATCHES "^[0-9]+$")
      return()
    endif()
    math(EXPR data "${at} + 60")
    set(skip 0)
    if(header MATCHES "^#1/([0-9]+)")
      set(skip "${CMAKE_MATCH_1}")
      file(READ "${archive}" name OFFSET ${data} LIMIT ${skip})
    else()
      string(SUBSTRING "${header}" 0 16 name)
    endif()
    if(NOT name MATCHES "^(/|__[.]SYMDEF)")
      math(EXPR data "${data} + ${skip}")
      file(READ "${archive}" hex OFFSET ${data} LIMIT 64 HEX)
      _dolvenix_embed_object_header_format("${hex}" format)
      set(${out} "${format}" PARENT_SCOPE)
      return()
    endif()
    math(EXPR at "${at} + 60 + ${member_size} + ${member_size} % 2")
  endwhile()
endfunction()

# The writer's format of an object whose first 64 bytes are <hex>, by the
# rules of its target_of_object: ARM EABI 5 of either calling convention,
# RISC-V's double-float convention, 64-bit PowerPC's ABI 2 or none said.
function(_dolvenix_embed_object_header_format hex out)
  set(format "")
  string(LENGTH "${hex}" length)
  if(length LESS 128)
  elseif(hex MATCHES "^7f454c46(0[12])(0[12])")
    set(class "${CMAKE_MATCH_1}")
    set(big OFF)
    if(CMAKE_MATCH_2 STREQUAL "02")
      set(big ON)
    endif()
    _dolvenix_embed_hex_number("${hex}" 18 2 ${big} machine)
    set(flags_at 36)
    if(class STREQUAL "02")
      set(flags_at 48)
    endif()
    _dolvenix_embed_hex_number("${hex}" ${flags_at} 4 ${big} flags)
    math(EXPR arm_eabi "${flags} & 0xff000000")
    math(EXPR riscv_float "${flags} & 6")
    math(EXPR ppc_abi "${flags} & 3")
    set(elf "${class}|${big}|${machine}")
    if(elf STREQUAL "02|OFF|62")
      set(format elf64-x86-64)
    elseif(elf STREQUAL "01|OFF|3")
      set(format elf32-i386)
    elseif(elf STREQUAL "01|OFF|40" AND arm_eabi EQUAL 0x05000000)
      set(format elf32-littlearm)
    elseif(elf STREQUAL "02|OFF|183")
      set(format elf64-littleaarch64)
    elseif(elf STREQUAL "02|ON|22")
      set(format elf64-s390)
    elseif(elf STREQUAL "02|OFF|243" AND riscv_float EQUAL 4)
      set(format elf64-littleriscv)
    elseif(elf STREQUAL "02|OFF|21" AND NOT ppc_abi EQUAL 1)
      set(format elf64-powerpcle)
    endif()
  elseif(hex MATCHES "^cffaedfe")
    _dolvenix_embed_hex_number("${hex}" 4 4 OFF cpu)
    if(cpu EQUAL 16777223)
      set(format macho-x86-64)
    elseif(cpu EQUAL 16777228)
      set(format macho-arm64)
    endif()
  else()
    string(SUBSTRING "${hex}" 0 4 machine)
    if(machine STREQUAL "6486")
      set(format coff-x86-64)
    elseif(machine STREQUAL "4c01")
      set(format coff-i386)
    elseif(machine STREQUAL "64aa")
      set(format coff-arm64)
    endif()
  endif()
  set(${out} "${format}" PARENT_SCOPE)
endfunction()

# The path of a LARGE or big file and of a set's bytes in <target>: OBJECT,
# the step writes the object itself, in <format_out>'s format; ASSEMBLER, the
# C compiler driver assembles the step's source; or TEXT, where it has no
# GNU-compatible assembler either. Kept for the target's line of the
# configure (_dolvenix_embed_report_paths).
function(_dolvenix_embed_object_path target path_out format_out)
  _dolvenix_embed_object_format(format)
  if(format)
    set(path OBJECT)
  else()
    _dolvenix_embed_has_assembler(assembler)
    set(path TEXT)
    if(assembler)
      set(path ASSEMBLER)
    endif()
  endif()
  set_property(TARGET "${target}" PROPERTY DOLVENIX_EMBED_PATH "${path}")
  set_property(GLOBAL APPEND PROPERTY DOLVENIX_EMBED_PATH_TARGETS "${target}")
  set(${path_out} "${path}" PARENT_SCOPE)
  set(${format_out} "${format}" PARENT_SCOPE)
endfunction()

# Once at the end of the build's calls: one line for each target whose
# big files or sets went one of those ways.
function(_dolvenix_embed_report_paths)
  get_property(targets GLOBAL PROPERTY DOLVENIX_EMBED_PATH_TARGETS)
  set_property(GLOBAL PROPERTY DOLVENIX_EMBED_PATH_TARGETS "")
  if(NOT targets)
    return()
  endif()
  list(REMOVE_DUPLICATES targets)
  _dolvenix_embed_object_format(format)
  foreach(target IN LISTS targets)
    get_target_property(path "${target}" DOLVENIX_EMBED_PATH)
    if(path STREQUAL "OBJECT")
      message(STATUS "dolvenix_embed: ${target}: objects written (${format})")
    elseif(path STREQUAL "ASSEMBLER")
      message(STATUS "dolvenix_embed: ${target}: objects assembled by the C compiler")
    else()
      message(STATUS "dolvenix_embed: ${target}: the tool's text")
    endif()
  endforeach()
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
# the step, which writes the object, or the assembler source of it. The
# file is a dependency of the step, as the tool's files are, and a file that
# a custom command makes is a source of the target as well, so that Make
# runs that command in the target too. Without an object format that the
# writer knows, nor an assembler, a warning, and an empty field: the tool's
# text.
function(_dolvenix_embed_large_assembled target file input out)
  _dolvenix_embed_object_path("${target}" path format)
  if(path STREQUAL "TEXT")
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
  _dolvenix_embed_object_format(format)
  set(it "the assembler reads it")
  set(them "the assembler reads them")
  set(object "the assembler's object")
  if(format)
    set(it "the build's step writes its object")
    set(them "the build's step writes their objects")
    set(object "the object")
  endif()
  if(more EQUAL 0)
    set(what "${first}, more than 1 MiB: ${it}")
  elseif(more EQUAL 1)
    set(what "${first}, and 1 more file is bigger than 1 MiB: ${them}")
  else()
    set(what "${first}, and ${more} more files are bigger than 1 MiB: ${them}")
  endif()
  _dolvenix_embed_text_cost(1 cost)
  message(STATUS "dolvenix_embed: ${what}, as with LARGE, where the tool's text would cost "
    "${cost} for each MiB. TEXT in a call keeps its file to the text, for a compile cache or "
    "a distributed compile, which see the text and not ${object}.")
endfunction()
