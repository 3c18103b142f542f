# The end of a directory's dolvenix_embed calls, deferred by the first of
# them, when every custom command that may make a file is known: where each
# file is, the names of the whole program, and the rules of each part of a
# hundred calls, the build step of dolvenix-embed. Once every
# directory's end has run, at the end of the top-level directory, what a
# NAME or a target no longer embedded left behind is removed. In the order
# it runs.
include_guard(GLOBAL)
include("${CMAKE_CURRENT_LIST_DIR}/dolvenix_embed_part_format.cmake")

# The calls kept by the directory's dolvenix_embed calls, taken: <names_out>,
# <files_out> (list fields) and <kinds_out> (target|options|tool field). The
# tools found are forgotten too, so that the first call after this end (one
# deferred past it) finds its tool and defers the end again.
function(_dolvenix_embed_take_pending_calls names_out files_out kinds_out)
  foreach(property IN ITEMS NAMES FILES KINDS)
    get_property(list DIRECTORY PROPERTY DOLVENIX_EMBED_PENDING_${property})
    set_property(DIRECTORY PROPERTY DOLVENIX_EMBED_PENDING_${property} "")
    string(TOLOWER "${property}" variable)
    set(${${variable}_out} "${list}" PARENT_SCOPE)
  endforeach()
  set_property(DIRECTORY PROPERTY DOLVENIX_EMBED_DEFERRED "")
  get_property(tools_found DIRECTORY PROPERTY DOLVENIX_EMBED_TOOLS_FOUND)
  foreach(property IN LISTS tools_found)
    set_property(DIRECTORY PROPERTY "${property}" "")
  endforeach()
  set_property(DIRECTORY PROPERTY DOLVENIX_EMBED_TOOLS_FOUND "")
  get_property(ends GLOBAL PROPERTY DOLVENIX_EMBED_ENDS_PENDING)
  math(EXPR ends "${ends} - 1")
  set_property(GLOBAL PROPERTY DOLVENIX_EMBED_ENDS_PENDING "${ends}")
endfunction()

# The control characters, as a class of a regular expression.
function(_dolvenix_embed_control_characters out)
  string(ASCII 1 first_control)
  string(ASCII 31 last_control)
  string(ASCII 127 delete)
  set(${out} "[${first_control}-${last_control}${delete}]" PARENT_SCOPE)
endfunction()

# Why the build tools of <generator> cannot follow a file under <path>, or
# empty if they can: the one definition of what a path may hold, which
# _dolvenix_embed_find_plain_files asks of all paths at once.
function(_dolvenix_embed_path_problem path generator out)
  _dolvenix_embed_control_characters(controls)
  if(path MATCHES "${controls}")
    set(problem "it holds a control character, which no build file can hold")
  elseif(path MATCHES "[|]")
    set(problem "neither a rule of Ninja nor one of a Makefile can hold a | in a name")
  elseif(path MATCHES "[:;]" AND generator MATCHES "Makefiles")
    set(problem "a rule of a Makefile cannot hold a colon or a semicolon in a name (Ninja's can)")
  else()
    set(problem "")
  endif()
  set(${out} "${problem}" PARENT_SCOPE)
endfunction()

# Where the file of a call is, <file> as the call gave it, and whether the
# build tools of <generator> can follow it under its name: it is made a
# dependency as it is. The whole check, for a name that is not plain (see
# _dolvenix_embed_find_plain_files).
function(_dolvenix_embed_check_path file generator out)
  # Outside Windows only a leading / makes a name absolute, as
  # _dolvenix_embed_find_plain_files takes it: CMake would read a leading ~
  # as a home directory, and a letter and a colon as a drive. After ./ they
  # are the files of those names.
  if(CMAKE_HOST_WIN32 AND IS_ABSOLUTE "${file}" OR file MATCHES "^/")
    get_filename_component(input "${file}" ABSOLUTE)
  else()
    if(NOT CMAKE_HOST_WIN32)
      string(PREPEND file "./")
    endif()
    # A relative name that an OUTPUT of this directory gave is that file in
    # the build tree, as it is for DEPENDS.
    get_filename_component(input "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
    get_source_file_property(generated "${input}" GENERATED)
    if(NOT generated)
      get_filename_component(input "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    endif()
  endif()
  set(path "${input}")
  if(CMAKE_HOST_WIN32)
    string(REGEX REPLACE "^[A-Za-z]:" "" path "${path}")
  endif()
  _dolvenix_embed_path_problem("${path}" "${generator}" problem)
  if(problem)
    _dolvenix_embed_control_characters(controls)
    string(REGEX REPLACE "${controls}" "?" shown "${input}")
    message(FATAL_ERROR "dolvenix_embed: cannot embed ${shown}: ${problem}; rename the file")
  endif()
  set(${out} "${input}" PARENT_SCOPE)
endfunction()

# Where the files of all calls are, at once, where their names are plain:
# relative, with no . or .. part, no // and nothing that an escaping would
# change or _dolvenix_embed_path_problem refuse. Then the file is the name
# after the source directory, as <in_source_out>, or after the binary
# directory where an OUTPUT of this directory gave it, as <in_binary_out>
# to look at; <plain_out> says so. On Windows the drive's colon is not
# refused, and _dolvenix_embed_check_path looks at each.
function(_dolvenix_embed_find_plain_files files generator in_source_out in_binary_out plain_out)
  set(plain OFF)
  set(in_source "")
  set(in_binary "")
  if(NOT CMAKE_HOST_WIN32
      AND NOT "${files}" MATCHES "(^|;|/)[.][.]?(/|;|$)|//|/(;|$)|(^|;)(/|[A-Za-z]:)|[\\%]")
    list(TRANSFORM files PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/" OUTPUT_VARIABLE in_source)
    list(TRANSFORM files PREPEND "${CMAKE_CURRENT_BINARY_DIR}/" OUTPUT_VARIABLE in_binary)
    # No item holds a ; of its own (it would be %3B).
    string(REPLACE ";" "/" joined "${in_source};${in_binary}")
    _dolvenix_embed_path_problem("${joined}" "${generator}" problem)
    _dolvenix_embed_needs_no_escaping("${joined}" unchanged)
    if(problem STREQUAL "" AND unchanged)
      set(plain ON)
    else()
      set(in_source "")
      set(in_binary "")
    endif()
  endif()
  set(${in_source_out} "${in_source}" PARENT_SCOPE)
  set(${in_binary_out} "${in_binary}" PARENT_SCOPE)
  set(${plain_out} "${plain}" PARENT_SCOPE)
endfunction()

# What a name that a set's call recorded (dolvenix_embed_directory.cmake)
# is, from its record <owner>, for a refusal: the set, its call and its
# three names.
function(_dolvenix_embed_set_owner_words owner out)
  list(GET owner 1 owner_target)
  list(GET owner 2 owner_place)
  list(GET owner 3 owner_set)
  list(GET owner 5 owner_what)
  _dolvenix_embed_unescape_field("${owner_place}" owner_place)
  set(${out} "the ${owner_what} of the set ${owner_set} that dolvenix_embed_directory at "
    "${owner_place} gives ${owner_target} (${owner_set}, ${owner_set}_count and ${owner_set}_find)")
  string(CONCAT ${out} ${${out}})
  set(${out} "${${out}}" PARENT_SCOPE)
endfunction()

# A NAME stands for one file in the whole build: two arrays of one name in
# one program are bound to one of them, without a word from the linker where
# libraries take part. Each of the two names has a record: its role, target
# and file (as a list field). Most NAMEs are new, and the loop of
# _dolvenix_embed_directory_end records them at once.
# A NAME of <target> whose array or size has a record already: refused
# where the record is another file's or the other role's, and the name
# without a record recorded.
function(_dolvenix_embed_check_program_names target name input input_field)
  foreach(role IN ITEMS array size)
    if(role STREQUAL "array")
      set(symbol "${name}")
    else()
      set(symbol "${name}_size")
    endif()
    get_property(owner GLOBAL PROPERTY DOLVENIX_EMBED_SYMBOL_${symbol})
    if(NOT "${owner}" STREQUAL "")
      list(GET owner 0 owner_role)
      list(GET owner 2 owner_input)
      if(owner_role STREQUAL "set")
        _dolvenix_embed_set_owner_words("${owner}" already)
        message(FATAL_ERROR "dolvenix_embed: ${symbol}, for ${input} in ${target}, is already "
          "${already}: a NAME is an external name of the whole program, so give the file or the "
          "set another NAME")
      elseif(NOT owner_role STREQUAL role OR NOT owner_input STREQUAL input_field)
        list(GET owner 1 owner_target)
        _dolvenix_embed_unescape_field("${owner_input}" owner_input)
        if(owner_role STREQUAL "size")
          set(what "the size of the array")
        else()
          set(what "the array")
        endif()
        message(FATAL_ERROR "dolvenix_embed: ${symbol}, for ${input} in ${target}, is already "
          "${what} of ${owner_input} in ${owner_target}: a NAME is an external name of the whole "
          "program, so give one of the two files another NAME")
      endif()
    else()
      set_property(GLOBAL PROPERTY DOLVENIX_EMBED_SYMBOL_${symbol} "${role}" "${target}" "${input_field}")
    endif()
  endforeach()
endfunction()

# The installed <header> (dolvenix_embed.h, dolvenix_directory.h) beside the
# headers of <target>, in <dir>, which include it by its relative name, as
# <out>: a build output, copied again where the installed header is newer,
# and made again by a build after the directory was removed (a copy made by
# the configure is not, with Ninja). Once for a target, whose end may come
# twice.
function(_dolvenix_embed_copy_header target dir header out)
  set(copy "${dir}/${header}")
  set(${out} "${copy}" PARENT_SCOPE)
  get_property(copied TARGET "${target}" PROPERTY DOLVENIX_EMBED_COPIED_${header})
  if(copied)
    return()
  endif()
  set_property(TARGET "${target}" PROPERTY DOLVENIX_EMBED_COPIED_${header} ON)
  get_property(embed_header GLOBAL PROPERTY DOLVENIX_EMBED_HEADER)
  get_filename_component(include_dir "${embed_header}" DIRECTORY)
  set(installed "${include_dir}/${header}")
  if(NOT EXISTS "${installed}")
    message(FATAL_ERROR "dolvenix_embed: no ${header} at '${installed}': "
      "take dolvenix_embed from find_package(dolvenix) or the dolvenix tree")
  endif()
  # Copied to its name in the binary directory, which no escaping changes.
  _dolvenix_embed_escape_list_item("${copy}" output)
  file(RELATIVE_PATH copied "${CMAKE_CURRENT_BINARY_DIR}" "${copy}")
  add_custom_command(OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" -E copy "${installed}" "${copied}"
    DEPENDS "${installed}"
    COMMENT "" VERBATIM)
  target_sources("${target}" PRIVATE "${output}")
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

# The parts of _dolvenix_embed_directory_end's loop that run where the
# target, tool or options change, or a part is full: macros of its scope,
# which read and set its variables, named at each.

# A new part of <target>, numbered on from its last, as <variable>: reads
# target, tool and parts_of_<target>; sets parts_of_<target>, parts and
# tool_of_<part>.
macro(_dolvenix_embed_new_part variable)
  set(${variable} "${target}_${parts_of_${target}}")
  math(EXPR parts_of_${target} "${parts_of_${target}} + 1")
  list(APPEND parts "${${variable}}")
  set(tool_of_${${variable}} "${tool}")
endmacro()

# The calls from here on are of <kind>: sets current, target, options, tool,
# large, text, dir, group and part, and the first time a target comes, targets,
# dir_of_<target> and parts_of_<target> (copying the header); reads and sets
# tools, and part_of_<group> and calls_of_<group>.
macro(_dolvenix_embed_start_kind kind)
  set(current "${kind}")
  string(REGEX MATCH "^([^|]*)[|]([^|]*)[|](.*)$" matched "${kind}")
  set(target "${CMAKE_MATCH_1}")
  set(options "${CMAKE_MATCH_2}")
  _dolvenix_embed_unescape_field("${CMAKE_MATCH_3}" tool)
  if(NOT DEFINED dir_of_${target})
    list(APPEND targets "${target}")
    # One directory per target: the same file embedded in two targets
    # gives two independent steps with outputs of their own.
    get_target_property(dir_of_${target} "${target}" DOLVENIX_EMBED_DIR)
    _dolvenix_embed_copy_header("${target}" "${dir_of_${target}}" dolvenix_embed.h copied)
    # A directory whose end comes twice (a call deferred past the first)
    # numbers on from the parts of the first.
    get_property(parts_of_${target} TARGET "${target}" PROPERTY DOLVENIX_EMBED_PARTS)
    if(NOT parts_of_${target})
      set(parts_of_${target} 0)
    endif()
  endif()
  set(dir "${dir_of_${target}}")
  # The calls of one target and one tool share parts, whatever their
  # options, and the calls of other targets between them.
  list(FIND tools "${tool}" tool_index)
  if(tool_index EQUAL -1)
    list(LENGTH tools tool_index)
    list(APPEND tools "${tool}")
  endif()
  set(group "${target}_${tool_index}")
  if(NOT DEFINED part_of_${group})
    _dolvenix_embed_new_part(part_of_${group})
    set(calls_of_${group} 0)
  endif()
  set(part "${part_of_${group}}")
  set(large OFF)
  if(options MATCHES "LARGE")
    set(large ON)
  endif()
  set(text OFF)
  if(options MATCHES "TEXT")
    set(text ON)
  endif()
endmacro()

# What the tool <tool> is, for the step's records, in the part's list, so
# that another tool is a changed list, which Make follows too: the tool's
# path, or for a tool built in the tree the target in its directory: the
# path that $<TARGET_FILE> gives changes with the configuration.
function(_dolvenix_embed_tool_identity tool out)
  set(identity "${tool}")
  if(tool STREQUAL "$<TARGET_FILE:dolvenix::dolvenix>")
    get_target_property(imported dolvenix::dolvenix IMPORTED)
    if(imported)
      get_target_property(identity dolvenix::dolvenix LOCATION)
    else()
      get_target_property(tool_dir dolvenix::dolvenix BINARY_DIR)
      set(identity "dolvenix::dolvenix in ${tool_dir}")
    endif()
  endif()
  set(${out} "${identity}" PARENT_SCOPE)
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

# The rules of one part of a target's calls, number <number> of <target>,
# whose generated files are in <dir>: the step of dolvenix-embed that
# writes their headers and wrappers, the text of <tool> for each and
# assembles their LARGE objects, whose stamp the wrappers wait for. <lines>
# are the part's lines.
function(_dolvenix_embed_add_part target dir number tool lines)
  _dolvenix_embed_step_dir("${dir}" step_dir)
  _dolvenix_embed_part_list_path("${step_dir}" "${number}" list_file)
  _dolvenix_embed_tool_identity("${tool}" tool_identity)
  # The files the step writes, each NAME's header, the wrapper and the text
  # of each that is not LARGE, and the assembler source and object of each
  # that is.
  _dolvenix_embed_part_line_names("${lines}" names text_names text_input_fields large_names
    large_input_fields)
  set(assembler "")
  if(large_names)
    _dolvenix_embed_assembler_command(assembler)
  endif()
  _dolvenix_embed_write_part_list("${list_file}" "${dir}" "${tool_identity}" "${lines}" "${assembler}")
  _dolvenix_embed_escape_list_item("${dir}" listed_dir)
  list(TRANSFORM names PREPEND "${listed_dir}/" OUTPUT_VARIABLE headers)
  list(TRANSFORM text_names PREPEND "${listed_dir}/" OUTPUT_VARIABLE text_stems)
  list(TRANSFORM large_names PREPEND "${listed_dir}/" OUTPUT_VARIABLE large_stems)
  list(TRANSFORM headers APPEND ".h")
  list(TRANSFORM text_stems APPEND ".c" OUTPUT_VARIABLE wrappers)
  list(TRANSFORM text_stems APPEND ".inc" OUTPUT_VARIABLE texts)
  list(TRANSFORM large_stems APPEND ".S" OUTPUT_VARIABLE sources)
  list(TRANSFORM large_stems APPEND ".o" OUTPUT_VARIABLE objects)
  # The files the tool and the assembler read; a field that holds none of
  # % $ > , is the path as DEPENDS takes it. A file whose name holds a ; is
  # one item of DEPENDS only in an argument of its own, which a list cannot
  # give, and a [ joins the items of a list up to the next ]: for them the
  # call is written out, each file in brackets, from the fields, which hold
  # neither.
  set(input_fields ${text_input_fields} ${large_input_fields})
  set(inputs "${input_fields}")
  set(arguments "")
  set(written_out OFF)
  if(input_fields MATCHES "[%$>,]")
    set(inputs "")
    foreach(field IN LISTS input_fields)
      _dolvenix_embed_unescape_field("${field}" input)
      if(input MATCHES "[[;]")
        set(written_out ON)
      endif()
      _dolvenix_embed_escape_genex("${input}" input DEPENDS)
      list(APPEND inputs "${input}")
      string(APPEND arguments " [==[${input}]==]")
    endforeach()
  endif()
  _dolvenix_embed_escape_list_item("${list_file}.done" stamp)
  # For _dolvenix_embed_remove_stale: the names hold no ; or newline.
  list(TRANSFORM names APPEND ".h\n" OUTPUT_VARIABLE listed_headers)
  list(TRANSFORM text_names APPEND ".c\n" OUTPUT_VARIABLE listed_wrappers)
  list(TRANSFORM text_names APPEND ".inc\n" OUTPUT_VARIABLE listed_texts)
  list(TRANSFORM large_names APPEND ".S\n" OUTPUT_VARIABLE listed_sources)
  list(TRANSFORM large_names APPEND ".o\n" OUTPUT_VARIABLE listed_objects)
  string(REPLACE ";" "" listed
    "${listed_headers}${listed_wrappers}${listed_sources}${listed_objects}${listed_texts}")
  set_property(TARGET "${target}" APPEND_STRING PROPERTY DOLVENIX_EMBED_FILES "${listed}")
  _dolvenix_embed_escape_argument("${list_file}" part_argument)
  set(part_dependency "${list_file}")
  # A build directory that the literal or the escaping would change.
  if(list_file MATCHES "[$>,;%]")
    _dolvenix_embed_escape_genex("${part_argument}" part_argument)
    _dolvenix_embed_escape_genex("${list_file}" part_dependency DEPENDS)
  endif()
  # With Make, the step's dependency file (see
  # _dolvenix_embed_write_make_depfile) and the makefile of the target's
  # dependencies, which its build file includes: a rule for it is followed
  # before anything else is looked at.
  set(make "")
  set(make_argument "")
  if(CMAKE_GENERATOR MATCHES "Makefiles")
    _dolvenix_embed_escape_list_item("${list_file}.d" depfile)
    set(make DEPFILE "${depfile}")
    _dolvenix_embed_escape_argument("${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${target}.dir/compiler_depend.make"
      makefile)
    if(list_file MATCHES "[$>,;%]")
      _dolvenix_embed_escape_genex("${makefile}" makefile)
    endif()
    set(make_argument --make "${makefile}")
  endif()
  # The step is the package's generator, dolvenix-embed, which reads the
  # part's list and nothing of this module: a change of the checks or of the
  # reserved names runs no step again. The text of the package's own tool
  # is made by the generator, from the code the tool is built from; another
  # tool (DOLVENIX_EXECUTABLE) is run. $<TARGET_FILE> in COMMAND orders the
  # build of an in-tree tool and generator first; in DEPENDS it makes a
  # rebuilt or reinstalled one run again. The files are plain dependencies: the build tools follow
  # them under any name that passed the checks, and one that a custom
  # command makes is made first. They are the dependencies of a stamp of
  # their own, which the step depends on: a missing file stops the build
  # with the build tool's message, which names it and that stamp, the
  # part's (Ninja, which reaches the step through the header that a source
  # includes first, would name that header, another file's). The stamp is
  # touched under its name in the binary directory, which no escaping
  # changes.
  _dolvenix_embed_escape_list_item("${list_file}.inputs" inputs_stamp)
  file(RELATIVE_PATH touched "${CMAKE_CURRENT_BINARY_DIR}" "${list_file}.inputs")
  if(NOT written_out)
    add_custom_command(OUTPUT "${inputs_stamp}" COMMAND "${CMAKE_COMMAND}" -E touch "${touched}"
      COMMENT "" VERBATIM DEPENDS ${inputs})
  else()
    cmake_language(EVAL CODE "add_custom_command(OUTPUT \"\${inputs_stamp}\"
      COMMAND \"\${CMAKE_COMMAND}\" -E touch \"\${touched}\" COMMENT \"\" VERBATIM DEPENDS ${arguments})")
  endif()
  _dolvenix_embed_package_program(dolvenix_embed embed dolvenix-embed DOLVENIX_EMBED_EXECUTABLE generator
    generator_file)
  set(own_tool "")
  if(tool STREQUAL "$<TARGET_FILE:dolvenix::dolvenix>")
    set(own_tool --own-tool)
  endif()
  add_custom_command(
    OUTPUT "${stamp}"
    BYPRODUCTS ${headers} ${wrappers} ${texts} ${sources} ${objects}
    ${make}
    COMMAND "${generator}" --part "${part_argument}" --tool "${tool}" ${own_tool} ${make_argument}
    COMMENT "Writing the embedded arrays of ${target}, part ${number}"
    VERBATIM
    DEPENDS "${part_dependency}" "${generator}" "${tool}" "${inputs_stamp}")
  # The wrappers are the target's sources, and the stamp, which brings the
  # step into the target (a property of each wrapper would cost the
  # generate step more). The headers and texts are not sources, which the
  # compiler finds: the generate step costs about a tenth of a millisecond
  # for each source listed.
  target_sources("${target}" PRIVATE ${wrappers} "${stamp}")
  # The LARGE objects are linked as objects of the target's own, in any kind
  # of target: a static library holds them as members. An object library's
  # $<TARGET_OBJECTS> are only what it compiles, so they go to the targets
  # that link it as well.
  if(objects)
    set_source_files_properties(${objects} PROPERTIES EXTERNAL_OBJECT ON GENERATED ON)
    target_sources("${target}" PRIVATE ${objects})
    set_property(TARGET "${target}" PROPERTY DOLVENIX_EMBED_OBJECTS ON)
    get_target_property(type "${target}" TYPE)
    if(type STREQUAL "OBJECT_LIBRARY")
      set_property(TARGET "${target}" APPEND PROPERTY INTERFACE_LINK_LIBRARIES ${objects})
    endif()
  endif()
endfunction()

# Nothing of a NAME that is no longer embedded stays where a build could
# still use it: each target's <step_dir> (_dolvenix_embed_step_dir) keeps a
# list of what its directory of generated files, <dir>, holds, a name a
# line, and the parts of the step from <parts> on, beyond the last one, are
# removed. An empty <target> is one that has no calls left: it keeps
# nothing of the step.
function(_dolvenix_embed_remove_stale target dir step_dir parts)
  set(lines "")
  if(NOT target STREQUAL "")
    get_property(lines TARGET "${target}" PROPERTY DOLVENIX_EMBED_FILES)
  endif()
  set(list_file "${step_dir}/files")
  _dolvenix_embed_part_list_path("${step_dir}" "${parts}" part)
  while(EXISTS "${part}")
    file(REMOVE "${part}" "${part}.inputs" "${part}.done" "${part}.d")
    math(EXPR parts "${parts} + 1")
    _dolvenix_embed_part_list_path("${step_dir}" "${parts}" part)
  endwhile()
  set(previous "")
  if(EXISTS "${list_file}")
    file(READ "${list_file}" previous)
  endif()
  if(NOT previous STREQUAL lines AND NOT previous STREQUAL "")
    # The names are identifiers with a suffix: no ; or [ in them.
    string(REGEX REPLACE "\n$" "" current "${lines}")
    string(REPLACE "\n" ";" current "${current}")
    foreach(entry IN LISTS current)
      set(current_${entry} ON)
    endforeach()
    string(REGEX REPLACE "\n$" "" previous "${previous}")
    string(REPLACE "\n" ";" previous "${previous}")
    foreach(old IN LISTS previous)
      if(NOT DEFINED current_${old})
        file(REMOVE "${dir}/${old}" "${dir}/${old}.tmp")
      endif()
    endforeach()
  endif()
  if(target STREQUAL "")
    file(REMOVE_RECURSE "${step_dir}")
    file(REMOVE "${dir}/dolvenix_embed.h")
  elseif(NOT previous STREQUAL lines)
    file(WRITE "${list_file}" "${lines}")
  endif()
endfunction()

# A target whose only sources are the assembler's objects, of LARGE or of
# big files, gives CMake no language to link it with, which stops the
# generate step: it is linked as C, which the module needs enabled. Once
# every source is known, at the stale pass: a target with a source of a
# language, one that a generator expression gives, or a LINKER_LANGUAGE of
# its own is left to CMake.
function(_dolvenix_embed_choose_linker_language target)
  get_target_property(objects "${target}" DOLVENIX_EMBED_OBJECTS)
  get_target_property(language "${target}" LINKER_LANGUAGE)
  if(NOT objects OR language)
    return()
  endif()
  get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
  set(extensions "")
  foreach(enabled IN LISTS languages)
    list(APPEND extensions ${CMAKE_${enabled}_SOURCE_FILE_EXTENSIONS})
  endforeach()
  get_target_property(sources "${target}" SOURCES)
  foreach(source IN LISTS sources)
    if(source MATCHES "[$]<")
      return()
    endif()
    get_source_file_property(header "${source}" TARGET_DIRECTORY "${target}" HEADER_FILE_ONLY)
    get_source_file_property(source_language "${source}" TARGET_DIRECTORY "${target}" LANGUAGE)
    set(extension "")
    if(source MATCHES "[.]([^./]*)$")
      set(extension "${CMAKE_MATCH_1}")
    endif()
    if(NOT header AND (source_language OR extension IN_LIST extensions))
      return()
    endif()
  endforeach()
  set_property(TARGET "${target}" PROPERTY LINKER_LANGUAGE C)
endfunction()

# The stale files of the build, found once at the end of the top-level
# directory: from where the package is found on, so that a build whose
# calls are all gone loses their files too, and again after a call that
# comes after it.
function(_dolvenix_embed_schedule_stale_pass)
  get_property(scheduled GLOBAL PROPERTY DOLVENIX_EMBED_STALE_PASS)
  if(NOT scheduled)
    set_property(GLOBAL PROPERTY DOLVENIX_EMBED_STALE_PASS ON)
    cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL _dolvenix_embed_stale_pass)
  endif()
endfunction()

# The stale files of the whole build, once every call is known: after every
# directory's end (DOLVENIX_EMBED_ENDS_PENDING counts those still to come),
# and after a call of its own deferred past the top-level end, whose end
# runs first. A target that had calls at the last configure and has none
# now loses all its files. The generated directories of the targets with
# calls are kept for the next configure, in a file of the top-level build
# directory.
function(_dolvenix_embed_stale_pass)
  get_property(ends GLOBAL PROPERTY DOLVENIX_EMBED_ENDS_PENDING)
  if(ends GREATER 0)
    cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL _dolvenix_embed_stale_pass)
    return()
  endif()
  set_property(GLOBAL PROPERTY DOLVENIX_EMBED_STALE_PASS "")
  set(record "${CMAKE_BINARY_DIR}/CMakeFiles/dolvenix_embed.targets")
  set(previous "")
  if(EXISTS "${record}")
    file(STRINGS "${record}" previous)
  endif()
  get_property(targets GLOBAL PROPERTY DOLVENIX_EMBED_TARGETS)
  set(dirs "")
  foreach(target IN LISTS targets)
    get_target_property(dir "${target}" DOLVENIX_EMBED_DIR)
    get_target_property(parts "${target}" DOLVENIX_EMBED_PARTS)
    _dolvenix_embed_step_dir("${dir}" step_dir)
    _dolvenix_embed_remove_stale("${target}" "${dir}" "${step_dir}" "${parts}")
    _dolvenix_embed_choose_linker_language("${target}")
    _dolvenix_embed_escape_field("${dir}" dir_field)
    string(APPEND dirs "${dir_field}\n")
    set(kept_${dir_field} ON)
  endforeach()
  foreach(dir_field IN LISTS previous)
    if(NOT DEFINED kept_${dir_field})
      _dolvenix_embed_unescape_field("${dir_field}" dir)
      _dolvenix_embed_step_dir("${dir}" step_dir)
      _dolvenix_embed_remove_stale("" "${dir}" "${step_dir}" 0)
    endif()
  endforeach()
  _dolvenix_embed_write_changed("${record}" "${dirs}")
  _dolvenix_embed_directory_stale()
  _dolvenix_embed_report_assembled()
endfunction()

# Makes the rules of the directory's dolvenix_embed calls. The loop runs
# once for each call, so what it does it does in few commands: where the
# files are is found for all calls at once where their names are plain, and
# what depends on the target, tool and options is found where they change.
# The calls of a target and tool go into parts of at most a hundred, one
# step each; a part's step runs the tool on each of its files in turn, and
# a build runs parts side by side, so a file that is big already at the
# configure, and compiled from the text, gets a part of its own.
function(_dolvenix_embed_directory_end)
  _dolvenix_embed_take_pending_calls(names files kinds)
  set(part_size 100)
  set(targets "")
  set(parts "")
  set(tools "")
  set(current "")
  _dolvenix_embed_find_plain_files("${files}" "${CMAKE_GENERATOR}" in_source in_binary plain)
  # A plain name is its own field, and so is the path found for it.
  foreach(name file file_field kind input input_field in_binary_file
      IN ZIP_LISTS names files files kinds in_source in_source in_binary)
    if(plain)
      # A plain name that an OUTPUT of this directory gave.
      get_source_file_property(generated "${in_binary_file}" GENERATED)
      if(generated)
        set(input "${in_binary_file}")
        set(input_field "${input}")
      endif()
    else()
      _dolvenix_embed_unescape_field("${file_field}" file)
      _dolvenix_embed_check_path("${file}" "${CMAKE_GENERATOR}" input)
      _dolvenix_embed_escape_field("${input}" input_field)
    endif()
    if(NOT kind STREQUAL current)
      _dolvenix_embed_start_kind("${kind}")
    endif()
    get_property(owner GLOBAL PROPERTY DOLVENIX_EMBED_SYMBOL_${name})
    get_property(owner_size GLOBAL PROPERTY DOLVENIX_EMBED_SYMBOL_${name}_size)
    if("${owner}${owner_size}" STREQUAL "")
      set_property(GLOBAL PROPERTY DOLVENIX_EMBED_SYMBOL_${name} array "${target}" "${input_field}")
      set_property(GLOBAL PROPERTY DOLVENIX_EMBED_SYMBOL_${name}_size size "${target}" "${input_field}")
    else()
      _dolvenix_embed_check_program_names("${target}" "${name}" "${input}" "${input_field}")
    endif()
    set(assembled_field "")
    if(large)
      _dolvenix_embed_large_assembled("${target}" "${file}" "${input}" assembled_field)
    elseif(EXISTS "${input}" AND NOT IS_DIRECTORY "${input}")
      # Past 1 MiB the text costs the compiler seconds and hundreds of MB,
      # more than most sources of a program: the assembler reads the file
      # as for LARGE, where there is one and the call has no TEXT. The
      # configure decides: a file that grows past it later stays a text.
      file(SIZE "${input}" bytes)
      if(bytes GREATER 1048576)
        _dolvenix_embed_has_assembler(assembler)
        if(assembler AND NOT text)
          _dolvenix_embed_large_assembled("${target}" "${file}" "${input}" assembled_field)
          _dolvenix_embed_count_assembled("${target}" "${file}" "${bytes}")
        else()
          set(why "TEXT")
          if(NOT text)
            set(why "${CMAKE_C_COMPILER_ID}")
          endif()
          _dolvenix_embed_note_size("${file}" "${bytes}" "${why}")
          _dolvenix_embed_new_part(own)
          _dolvenix_embed_append_part_line("${own}" "${name}" "${options}" "${file_field}" "${input_field}" "")
          continue()
        endif()
      endif()
    endif()
    if(calls_of_${group} EQUAL part_size)
      _dolvenix_embed_new_part(part_of_${group})
      set(part "${part_of_${group}}")
      set(calls_of_${group} 0)
    endif()
    math(EXPR calls_of_${group} "${calls_of_${group}} + 1")
    # The call's line, as _dolvenix_embed_append_part_line writes it, in
    # place: this runs for every call, and a function call costs more.
    set_property(DIRECTORY APPEND PROPERTY DOLVENIX_EMBED_LINES_${part}
      "${name}|${options}|${file_field}|${input_field}|${assembled_field}")
  endforeach()
  foreach(part IN LISTS parts)
    string(REGEX MATCH "^(.*)_([0-9]+)$" part "${part}")
    set(target "${CMAKE_MATCH_1}")
    set(number "${CMAKE_MATCH_2}")
    _dolvenix_embed_take_part_lines("${part}" lines)
    if(NOT "${lines}" STREQUAL "")
      _dolvenix_embed_add_part("${target}" "${dir_of_${target}}" "${number}" "${tool_of_${part}}" "${lines}")
    endif()
  endforeach()
  foreach(target IN LISTS targets)
    set_property(TARGET "${target}" PROPERTY DOLVENIX_EMBED_PARTS "${parts_of_${target}}")
  endforeach()
endfunction()
