# dolvenix_embed(<target> <file> [NAME <identifier>] [CONST] [ALIGN <bytes>]
#                [LARGE | TEXT])
#
# Compiles the bytes of <file> into <target> as `char NAME[]` (the bytes and a
# final 0) and `const size_t NAME_size` (the byte count), declared for C and
# C++ in "NAME.h". NAME defaults to the file's name made into a C identifier.
# CONST makes it `const char NAME[]`, in read-only data; ALIGN puts it at a
# multiple of <bytes>, a power of two up to 4096. LARGE keeps the file from
# the compiler, for files that the text would take the compiler minutes and
# gigabytes to compile: the build step writes an object of it, on the build
# machine, which the target links as an object of its own, in the object
# format that the configure found for the C compiler, or has the assembler
# make it (DOLVENIX_EMBED_WRITE_OBJECTS=OFF, or a format the writer does not
# know); with neither, the configure warns, and the text is used. A file
# bigger than 1 MiB at the configure goes the same way without LARGE; TEXT
# keeps it to the text, for a compile cache or a distributed compile that
# wants the array's source. Otherwise
# the array text is written at build time by the dolvenix
# tool: the target dolvenix::dolvenix
# (installed, or built in the same tree), or the tool named by
# DOLVENIX_EXECUTABLE, which a cross build sets to one that runs on the build
# machine. The installed dolvenix_embed.h makes the array from the text, as it
# does for other build systems.
#
# dolvenix_embed_directory(<target> <directory> NAME <set>
#     [FILES <pattern>...] [EXCLUDE <pattern>...] [PREFIX <prefix>]
#     [CONST] [ALIGN <bytes>] [FOLLOW_OUTSIDE_LINKS] [HASH] [MIME]
#     [MIME_TYPES <.ext=type>...] [COMPRESS <gzip|br|zstd>...])
#
# Compiles the files below <directory> that the patterns take into <target>
# as one set, declared in "<set>.h": `const struct dolvenix_file <set>[]`,
# sorted by path, its count `<set>_count` and `<set>_find`, a look-up by
# path in a hash table made with the table (see dolvenix_directory.h); HASH,
# MIME and COMPRESS add what a server sends with each file. The files are found at every build by
# dolvenix-embed, which writes the set's table and assembler source only
# where they differ, so that a file added, removed, renamed or changed is in
# the next build without a configure, and a build that changes nothing makes
# nothing. The scan writes the bytes' objects itself where the format is
# known, or they reach the object through the assembler's .incbin, which the
# C compiler driver assembles at build time; either is outside any compiler
# launcher or link-time optimization: a launcher that compiles elsewhere
# never sees the files. With neither, the configure warns and the set is
# compiled from dolvenix's text.
#
# NAME and NAME_size, and <set>, <set>_count and <set>_find, are external
# names of the whole program, so one NAME stands for one file or one set
# throughout the build. A call checks its arguments and is kept as a record
# of its target's manifest; the rules are made at the end of the calling
# directory, when every custom command that may make a file is known.
#
# The module is in files by job: this one, the two calls and the checks of
# their arguments and targets; dolvenix_embed_names.cmake, the rules of a
# NAME, the names reserved, and the registry of the names of the whole
# program; dolvenix_embed_assembler.cmake, the toolchain's object format and
# assembler command, and whether there is one; dolvenix_embed_rules.cmake, a target's manifest,
# which the program dolvenix-embed (src/embed.cc) reads, and the rules made
# at the directory's end; dolvenix_embed_set.cmake, the rules of a set;
# dolvenix_embed_stale.cmake, the files that a
# previous configure made and no call makes now.
# Included from a `cmake -P` script, this file only defines its functions.
cmake_policy(VERSION 3.20...3.25)
include("${CMAKE_CURRENT_LIST_DIR}/dolvenix_embed_names.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/dolvenix_embed_assembler.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/dolvenix_embed_rules.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/dolvenix_embed_set.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/dolvenix_embed_stale.cmake")

if(NOT CMAKE_SCRIPT_MODE_FILE)
  set(DOLVENIX_EXECUTABLE "" CACHE FILEPATH
    "dolvenix for dolvenix_embed to run; empty: the dolvenix::dolvenix target")
  set(DOLVENIX_EMBED_EXECUTABLE "" CACHE FILEPATH
    "dolvenix-embed, the build step of dolvenix_embed and dolvenix_embed_directory; empty: the one beside DOLVENIX_DIRECTORY_EXECUTABLE, the dolvenix::embed target, or the one beside DOLVENIX_EXECUTABLE in a cross build")
  set(DOLVENIX_DIRECTORY_EXECUTABLE "" CACHE FILEPATH
    "a dolvenix-directory whose install's dolvenix-embed, beside it, is the build step where DOLVENIX_EMBED_EXECUTABLE is empty")
  option(DOLVENIX_EMBED_WRITE_OBJECTS
    "dolvenix_embed writes the objects of LARGE and big files and of sets itself, where it knows the C compiler's object format; OFF: the C compiler driver assembles them"
    ON)
  _dolvenix_embed_schedule_build_end()
endif()
# The header that makes the array from the tool's text: the file that
# includes this one names it, installed or in the source tree.
set_property(GLOBAL PROPERTY DOLVENIX_EMBED_HEADER "${dolvenix_embed_header}")

# A call goes through small steps, in this order: the arguments are parsed
# and checked, the target is made ready (its directory of generated files,
# the tool, the end of the directory deferred), the NAME is checked, then
# the target's names and the file's name, and the call is kept for the end
# of the directory (dolvenix_embed_rules.cmake), where its path and
# program-wide names are checked and it becomes a record of the target's
# manifest, which the build step reads. A new option is a keyword of the
# parser, which puts it among the options, and a field of the record, which
# the step reads back.
#
# A call costs the configure the same whatever came before it: each check
# is a look-up or a test that almost every call passes before anything else
# it does.
function(dolvenix_embed target file)
  # The plain form, <target> <file>, has its NAME by default: the file's
  # name made into a C identifier (on Windows after a backslash too; a
  # backslash is refused elsewhere, below). An identifier that
  # MAKE_C_IDENTIFIER made passes the rules that _dolvenix_embed_check_name
  # tests first (dolvenix_embed_names.cmake: DOLVENIX_EMBED_NAME_PATTERN)
  # where it has no underscore at either end and none doubled, which one
  # search of "__" finds: a regular expression costs a call several
  # microseconds, a search one.
  if(ARGC EQUAL 2 AND NOT file STREQUAL "")
    set(options "")
    get_filename_component(name "${file}" NAME)
    string(MAKE_C_IDENTIFIER "${name}" name)
    string(FIND "_${name}_" "__" doubled)
  else()
    cmake_parse_arguments(PARSE_ARGV 2 arg "CONST;LARGE;TEXT" "NAME;ALIGN" "")
    _dolvenix_embed_check_arguments("${file}" "${ARGN}" "${arg_UNPARSED_ARGUMENTS}"
      "${arg_KEYWORDS_MISSING_VALUES}" "${arg_ALIGN}")
    _dolvenix_embed_options("${arg_CONST}" "${arg_ALIGN}" "${arg_LARGE}" "${arg_TEXT}" options)
    set(given "${arg_NAME}")
    _dolvenix_embed_call_name("${file}" "${given}" name doubled)
  endif()
  # A target is checked, given its directory of generated files, and its
  # tool found (one DOLVENIX_EXECUTABLE gives one), once in a directory: the
  # directory property says so and holds the tool, as a field. An imported
  # dolvenix::dolvenix is seen only below the directory that found it. The
  # end of the directory forgets them, so that the first call after it (one
  # deferred past it) defers the end again.
  get_property(tool_field DIRECTORY PROPERTY "DOLVENIX_EMBED_READY_${target}_${DOLVENIX_EXECUTABLE}")
  if("${tool_field}" STREQUAL "")
    _dolvenix_embed_prepare_target("${target}" "${DOLVENIX_EXECUTABLE}" tool_field)
  endif()
  # Almost every call passes all its checks, and one test of the values
  # they look at says so: the NAME passes the rules of the pattern, is no
  # longer than DOLVENIX_EMBED_LONGEST_NAME (written out), has the lower
  # case of no reserved name; the target has neither its lower case nor
  # that of its NAME_size; and, in one expression of the NAME and the file
  # (a NAME holds no |), the NAME does not end in _size and the file is its
  # own field (DOLVENIX_EMBED_FIELD_CHARACTERS, written out). Each condition
  # of an if() costs about as much as a command, so the values that must be
  # as they are are one text to compare, the NAME among them beside its
  # first 247 characters. The other calls go through
  # _dolvenix_embed_check_call, which runs the checks in turn and says why.
  string(TOLOWER "${name}" folded)
  string(SUBSTRING "${name}" 0 247 longest)
  get_property(reserved GLOBAL PROPERTY DOLVENIX_EMBED_RESERVED_${folded})
  get_property(taken TARGET "${target}" PROPERTY DOLVENIX_EMBED_FOLDED_${folded} SET)
  get_property(taken_size TARGET "${target}" PROPERTY DOLVENIX_EMBED_FOLDED_${folded}_size SET)
  if("${doubled}|${reserved}|${taken}${taken_size}|${name}" STREQUAL "-1||00|${longest}"
      AND NOT "${name}|${file}" MATCHES "_size[|]|[|].*[][;%\\|]")
    set_property(TARGET "${target}" PROPERTY DOLVENIX_EMBED_FOLDED_${folded} "${name}")
  else()
    # The plain form gives no NAME.
    if(ARGC EQUAL 2 AND NOT file STREQUAL "")
      set(given "")
    endif()
    _dolvenix_embed_check_call("${target}" "${file}" "${given}" "${name}" file)
  endif()
  # The call, kept for the end of the directory, which makes the rules of
  # all of them, in the order of the calls: what it shares with the calls
  # around it, its target, options and tool, then its NAME and its file, as
  # one item of a list that grows in place (see _dolvenix_embed_call_fields).
  set_property(DIRECTORY APPEND PROPERTY DOLVENIX_EMBED_PENDING_CALLS
    "${target}|${options}|${tool_field}|${name}|${file}")
endfunction()

# The NAME of a call with options for <file>, the NAME <given> or, where
# none is, the file's by default, as <name_out>, and as <doubled_out> -1
# where it passes DOLVENIX_EMBED_NAME_PATTERN (written out), for the test of
# dolvenix_embed.
function(_dolvenix_embed_call_name file given name_out doubled_out)
  set(name "${given}")
  if(name STREQUAL "")
    get_filename_component(name "${file}" NAME)
    string(MAKE_C_IDENTIFIER "${name}" name)
  endif()
  set(doubled 0)
  if(name MATCHES "^[A-Za-z][A-Za-z0-9]*(_[A-Za-z0-9]+)*$")
    set(doubled -1)
  endif()
  set(${name_out} "${name}" PARENT_SCOPE)
  set(${doubled_out} "${doubled}" PARENT_SCOPE)
endfunction()

# The checks of a call of <target> for <file> under <name>, the NAME
# <given> or the file's by default, in turn, for a call that the test of
# dolvenix_embed does not pass: the NAME, then the target's names, which
# take it where it passes, then the file, whose field is <file_out>.
function(_dolvenix_embed_check_call target file given name file_out)
  _dolvenix_embed_check_name("${name}" problem)
  if(NOT "${problem}" STREQUAL "")
    _dolvenix_embed_refuse_name("${file}" "${given}" "${name}" "${problem}")
  endif()
  _dolvenix_embed_check_target_names("${target}" "${name}" "${file}")
  # CMake reads a backslash as a directory separator on every host.
  if(NOT CMAKE_HOST_WIN32 AND file MATCHES "[\\]")
    message(FATAL_ERROR "dolvenix_embed: cannot embed ${file}: CMake takes the backslash in its name "
      "for a directory separator; rename the file")
  endif()
  _dolvenix_embed_escape_field("${file}" file)
  set(${file_out} "${file}" PARENT_SCOPE)
endfunction()

# What is wrong with the arguments of a call for <file>, if anything:
# <arguments> are the call's after <target> and <file>, and the rest what
# cmake_parse_arguments made of them.
function(_dolvenix_embed_check_arguments file arguments unparsed missing_values align)
  if("ALIGN" IN_LIST missing_values)
    message(FATAL_ERROR "dolvenix_embed: ALIGN for ${file} needs a value: the alignment in bytes, "
      "a power of two from 1 to 4096")
  endif()
  set(usage "usage: dolvenix_embed(<target> <file> [NAME <identifier>] [CONST] [ALIGN <bytes>] [LARGE | TEXT])")
  if(unparsed)
    list(LENGTH unparsed unknown)
    if(unknown GREATER 1)
      set(unknown "unknown arguments")
    else()
      set(unknown "unknown argument")
    endif()
    list(JOIN unparsed " " unparsed)
    message(FATAL_ERROR "dolvenix_embed: ${unknown} ${unparsed} for ${file}: ${usage}")
  endif()
  if(missing_values OR file STREQUAL "")
    message(FATAL_ERROR "dolvenix_embed: ${usage}")
  endif()
  # A keyword with a value given twice would take the last silently.
  foreach(keyword IN ITEMS NAME ALIGN)
    if(arguments MATCHES "(^|;)${keyword};(.*;)?${keyword}(;|$)")
      message(FATAL_ERROR "dolvenix_embed: ${keyword} is given twice for ${file}: give it once")
    endif()
  endforeach()
  # No value is missing, so each LARGE and TEXT left is the keyword.
  if("LARGE" IN_LIST arguments AND "TEXT" IN_LIST arguments)
    message(FATAL_ERROR "dolvenix_embed: LARGE and TEXT for ${file} ask for the assembler and for "
      "the tool's text: give one of them")
  endif()
  _dolvenix_embed_check_align(dolvenix_embed "${align}" "${file}")
endfunction()

# What is wrong with ALIGN <align> for <what> of a call of <command>, if
# anything. A page: beyond one, a program or library loaded at a page
# boundary keeps the alignment only where the loader honours it.
# dolvenix_embed.h has the same limit.
function(_dolvenix_embed_check_align command align what)
  if(NOT align STREQUAL "" AND NOT align MATCHES "^(1|2|4|8|16|32|64|128|256|512|1024|2048|4096)$")
    if(align MATCHES "^[1-9][0-9]*$" AND align GREATER 4096)
      message(FATAL_ERROR "${command}: ALIGN ${align} for ${what} is past the largest, 4096 "
        "(a page): the loader keeps no larger alignment everywhere")
    endif()
    message(FATAL_ERROR "${command}: ALIGN ${align} for ${what} is not a power of two "
      "from 1 to 4096, written in decimal")
  endif()
endfunction()

# The options of a call as the step reads them, a , between two, from
# CONST, ALIGN's value, LARGE and TEXT as the parser gave them.
function(_dolvenix_embed_options const align large text out)
  set(options "")
  if(const)
    list(APPEND options CONST)
  endif()
  if(NOT align STREQUAL "")
    list(APPEND options ALIGN "${align}")
  endif()
  # Given twice, it is given.
  if(large)
    list(APPEND options LARGE)
  endif()
  # Only the end of the directory reads it: the step makes a text of a line
  # without an assembler's string, as it always does.
  if(text)
    list(APPEND options TEXT)
  endif()
  string(REPLACE ";" "," options "${options}")
  set(${out} "${options}" PARENT_SCOPE)
endfunction()

# What a target's first call in a directory checks and makes: the target
# and its directory, the tool that <executable> (DOLVENIX_EXECUTABLE) names
# or the build has, as a list field, and the end of the directory, deferred.
function(_dolvenix_embed_prepare_target target executable out)
  _dolvenix_embed_check_target(dolvenix_embed "${target}")
  get_property(tool_field DIRECTORY PROPERTY "DOLVENIX_EMBED_TOOL_FOR_${executable}")
  if("${tool_field}" STREQUAL "")
    _dolvenix_embed_find_tool("${executable}" tool)
    _dolvenix_embed_escape_field("${tool}" tool_field)
    set_property(DIRECTORY PROPERTY "DOLVENIX_EMBED_TOOL_FOR_${executable}" "${tool_field}")
    set_property(DIRECTORY APPEND PROPERTY DOLVENIX_EMBED_TOOLS_FOUND "DOLVENIX_EMBED_TOOL_FOR_${executable}")
  endif()
  set_property(DIRECTORY PROPERTY "DOLVENIX_EMBED_READY_${target}_${executable}" "${tool_field}")
  set_property(DIRECTORY APPEND PROPERTY DOLVENIX_EMBED_TOOLS_FOUND "DOLVENIX_EMBED_READY_${target}_${executable}")
  _dolvenix_embed_defer_end()
  set(${out} "${tool_field}" PARENT_SCOPE)
endfunction()

# The checks of a target that <command> (dolvenix_embed or
# dolvenix_embed_directory) embeds into, and its directory of generated
# files, made at its first call in this directory.
function(_dolvenix_embed_check_target command target)
  if(command STREQUAL "dolvenix_embed")
    set(what "the file")
    set(compiled "the array is")
  else()
    set(what "the set")
    set(compiled "the set's table is")
  endif()
  if(NOT TARGET "${target}")
    message(FATAL_ERROR "${command}: there is no target '${target}': call ${command} after the "
      "add_executable or add_library that makes it")
  endif()
  # The generated sources are the target's own: a target that compiles
  # none, or that another build makes, cannot take them.
  get_target_property(aliased "${target}" ALIASED_TARGET)
  get_target_property(imported "${target}" IMPORTED)
  get_target_property(type "${target}" TYPE)
  if(aliased)
    message(FATAL_ERROR "${command}: ${target} is an ALIAS of ${aliased}: give ${aliased} itself")
  elseif(imported)
    message(FATAL_ERROR "${command}: ${target} is an IMPORTED target, built outside this build: "
      "embed ${what} into a target that this build compiles")
  elseif(type STREQUAL "INTERFACE_LIBRARY")
    message(FATAL_ERROR "${command}: ${target} is an INTERFACE library, which compiles no sources: "
      "embed ${what} into a target that does")
  elseif(type STREQUAL "UTILITY")
    message(FATAL_ERROR "${command}: ${target} is a custom target, which compiles no sources: "
      "embed ${what} into a target that does")
  endif()
  # The target's directory of generated files is named after the binary
  # directory that made it, and each binary directory is that of one source
  # directory: a target whose directory is this one's had a call before,
  # here, when C was enabled already.
  get_property(dir TARGET "${target}" PROPERTY DOLVENIX_EMBED_DIR)
  if(NOT dir STREQUAL "${CMAKE_CURRENT_BINARY_DIR}/dolvenix_embed/${target}")
    # A custom command gets its rule only in the directory of the target
    # that lists its output.
    get_target_property(target_dir "${target}" SOURCE_DIR)
    if(NOT target_dir STREQUAL CMAKE_CURRENT_SOURCE_DIR)
      message(FATAL_ERROR "${command}: call it in the directory that defines ${target} (${target_dir})")
    endif()
    get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
    if(NOT "C" IN_LIST languages)
      message(FATAL_ERROR "${command}: ${compiled} compiled as C: enable C in project() or with enable_language(C)")
    endif()
    _dolvenix_embed_make_target_dir("${target}")
  endif()
endfunction()

# The directory of the target's generated files, made and put on its include
# path: at its first call.
function(_dolvenix_embed_make_target_dir target)
  # The headers are found after every other header, the system's too, where
  # the compiler can do it, so that none of them hides another header of the
  # same name. Elsewhere the directory comes after the target's own. The
  # directory is a property for a library that hands the headers on.
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/dolvenix_embed/${target}")
  set_property(TARGET "${target}" PROPERTY DOLVENIX_EMBED_DIR "${dir}")
  set_property(GLOBAL APPEND PROPERTY DOLVENIX_EMBED_TARGETS "${target}")
  _dolvenix_embed_escape_genex("${dir}" dir_literal)
  set(gnu_like GNU,Clang,AppleClang,IntelLLVM,ARMClang)
  set(last "$<OR:$<COMPILE_LANG_AND_ID:C,${gnu_like}>,$<COMPILE_LANG_AND_ID:CXX,${gnu_like}>>")
  target_compile_options("${target}" PRIVATE "$<${last}:-idirafter${dir_literal}>")
  target_include_directories("${target}" AFTER PRIVATE "$<$<NOT:${last}>:${dir_literal}>")
endfunction()

# The tool that the build step runs: <executable> (DOLVENIX_EXECUTABLE),
# or the target dolvenix::dolvenix.
function(_dolvenix_embed_find_tool executable out)
  if(executable)
    if(NOT EXISTS "${executable}" OR IS_DIRECTORY "${executable}")
      message(FATAL_ERROR "dolvenix_embed: DOLVENIX_EXECUTABLE is '${executable}', which is not a program")
    endif()
    set(${out} "${executable}" PARENT_SCOPE)
  elseif(TARGET dolvenix::dolvenix)
    # The tool runs during the build, so it must be built for the build
    # machine: in a cross build the package or the tree gives one for the
    # target instead.
    get_target_property(runs_on dolvenix::dolvenix DOLVENIX_RUNS_ON)
    set(build_machine "${CMAKE_HOST_SYSTEM_NAME}-${CMAKE_HOST_SYSTEM_PROCESSOR}")
    if(NOT runs_on STREQUAL build_machine)
      message(FATAL_ERROR "dolvenix_embed: dolvenix::dolvenix is built for ${runs_on} and cannot run "
        "on this ${build_machine} build machine: set DOLVENIX_EXECUTABLE to a dolvenix built for it")
    endif()
    set(${out} "$<TARGET_FILE:dolvenix::dolvenix>" PARENT_SCOPE)
  else()
    message(FATAL_ERROR "dolvenix_embed: no dolvenix tool: call find_package(dolvenix), "
      "bring dolvenix into the build, or set DOLVENIX_EXECUTABLE")
  endif()
endfunction()

# The package's program that runs on the build machine at every build,
# dolvenix-embed, the step of dolvenix_embed's batches and of a set's scan,
# found as the tool is found for dolvenix_embed: DOLVENIX_EMBED_EXECUTABLE;
# else the one beside DOLVENIX_DIRECTORY_EXECUTABLE, the scanner that 1.4
# ran for a set, so that a build that named an install's scanner runs that
# install's generator; else dolvenix::embed, or in a cross build the one
# beside DOLVENIX_EXECUTABLE. <command> is the call whose message a failure
# gives. <out> is the command's word, <file_out> the program where it is one
# already (not a target of this build), for the configure's own look.
function(_dolvenix_embed_generator command out file_out)
  set(file "")
  set(found_by "")
  set(variable DOLVENIX_EMBED_EXECUTABLE)
  set(program dolvenix-embed)
  if(DOLVENIX_EMBED_EXECUTABLE)
    set(file "${DOLVENIX_EMBED_EXECUTABLE}")
  elseif(DOLVENIX_DIRECTORY_EXECUTABLE)
    get_filename_component(beside "${DOLVENIX_DIRECTORY_EXECUTABLE}" DIRECTORY)
    set(file "${beside}/${program}${CMAKE_HOST_EXECUTABLE_SUFFIX}")
    set(found_by ", beside DOLVENIX_DIRECTORY_EXECUTABLE,")
  elseif(TARGET dolvenix::embed)
    get_target_property(runs_on dolvenix::embed DOLVENIX_RUNS_ON)
    set(build_machine "${CMAKE_HOST_SYSTEM_NAME}-${CMAKE_HOST_SYSTEM_PROCESSOR}")
    get_target_property(imported dolvenix::embed IMPORTED)
    if(runs_on STREQUAL build_machine)
      if(imported)
        get_target_property(file dolvenix::embed LOCATION)
      else()
        set(${out} "$<TARGET_FILE:dolvenix::embed>" PARENT_SCOPE)
        set(${file_out} "" PARENT_SCOPE)
        return()
      endif()
    elseif(DOLVENIX_EXECUTABLE)
      # A cross build's native dolvenix has the package's programs beside it.
      get_filename_component(beside "${DOLVENIX_EXECUTABLE}" DIRECTORY)
      set(file "${beside}/${program}${CMAKE_HOST_EXECUTABLE_SUFFIX}")
    else()
      message(FATAL_ERROR "${command}: dolvenix::embed is built for ${runs_on} and "
        "cannot run on this ${build_machine} build machine: set ${variable} to a "
        "${program} built for it")
    endif()
  else()
    message(FATAL_ERROR "${command}: no ${program}: call find_package(dolvenix), "
      "bring dolvenix into the build, or set ${variable}")
  endif()
  if(NOT EXISTS "${file}" OR IS_DIRECTORY "${file}")
    message(FATAL_ERROR "${command}: '${file}'${found_by} is not a program: set "
      "${variable} to a ${program} for this build machine")
  endif()
  set(${out} "${file}" PARENT_SCOPE)
  set(${file_out} "${file}" PARENT_SCOPE)
endfunction()

# Where the call of the set <set> of <target> is, for the messages that
# name it, as <out>: CMakeLists.txt:12, the caller's file relative to the
# top source directory. CMake gives a function the caller's file, but as
# its line that of the function's own command: the line is that of the call
# written out in the file with this target and NAME, where one call alone
# is (a call written with variables, or in a function of another file,
# gives the file alone).
function(_dolvenix_embed_directory_call_place target set out)
  set(file "${CMAKE_CURRENT_LIST_FILE}")
  set(place "${file}")
  file(RELATIVE_PATH relative "${CMAKE_SOURCE_DIR}" "${file}")
  if(NOT relative MATCHES "^[.][.]/")
    set(place "${relative}")
  endif()
  file(READ "${file}" text)
  string(REGEX REPLACE "([][+.*?()^$|\\])" "\\\\\\1" target_pattern "${target}")
  set(blank "[ \t\r\n]")
  set(call "(^|\n)[ \t]*dolvenix_embed_directory[ \t]*[(]${blank}*\"?${target_pattern}\"?${blank}[^)]*"
    "${blank}NAME${blank}+\"?${set}\"?[ \t\r\n)]")
  string(CONCAT call ${call})
  string(REGEX MATCHALL "${call}" calls "${text}")
  list(LENGTH calls count)
  if(count EQUAL 1)
    string(FIND "${text}" "${calls}" at)
    if(calls MATCHES "^\n")
      math(EXPR at "${at} + 1")
    endif()
    string(SUBSTRING "${text}" 0 ${at} before)
    string(REGEX REPLACE "[^\n]" "" before "${before}")
    string(LENGTH "${before}" line)
    math(EXPR line "${line} + 1")
    string(APPEND place ":${line}")
  endif()
  set(${out} "${place}" PARENT_SCOPE)
endfunction()

function(dolvenix_embed_directory target directory)
  set(usage "usage: dolvenix_embed_directory(<target> <directory> NAME <set> [FILES <pattern>...] "
    "[EXCLUDE <pattern>...] [PREFIX <prefix>] [CONST] [ALIGN <bytes>] [FOLLOW_OUTSIDE_LINKS] [HASH] [MIME] "
    "[MIME_TYPES <.ext=type>...] [COMPRESS <gzip|br|zstd>...])")
  string(CONCAT usage ${usage})
  cmake_parse_arguments(PARSE_ARGV 2 arg "CONST;FOLLOW_OUTSIDE_LINKS;HASH;MIME" "NAME;ALIGN;PREFIX"
    "FILES;EXCLUDE;MIME_TYPES;COMPRESS")
  if(arg_UNPARSED_ARGUMENTS)
    list(JOIN arg_UNPARSED_ARGUMENTS " " unparsed)
    message(FATAL_ERROR "dolvenix_embed_directory: unknown arguments ${unparsed} for ${directory}: ${usage}")
  endif()
  if(NOT DEFINED arg_NAME OR arg_NAME STREQUAL "")
    message(FATAL_ERROR "dolvenix_embed_directory: NAME is required for ${directory}: ${usage}")
  endif()
  if(directory STREQUAL ""
      OR "ALIGN" IN_LIST arg_KEYWORDS_MISSING_VALUES OR "FILES" IN_LIST arg_KEYWORDS_MISSING_VALUES
      OR "EXCLUDE" IN_LIST arg_KEYWORDS_MISSING_VALUES OR "PREFIX" IN_LIST arg_KEYWORDS_MISSING_VALUES)
    message(FATAL_ERROR "dolvenix_embed_directory: ${usage}")
  endif()
  # A keyword with a value given twice would take the last silently.
  foreach(keyword IN ITEMS NAME ALIGN PREFIX)
    if(ARGN MATCHES "(^|;)${keyword};(.*;)?${keyword}(;|$)")
      message(FATAL_ERROR "dolvenix_embed_directory: ${keyword} is given twice for ${directory}: give it once")
    endif()
  endforeach()
  # A ; of the prefix, of a pattern or of the folder's path would part them
  # into two arguments of the scan.
  if(arg_PREFIX MATCHES ";")
    message(FATAL_ERROR "dolvenix_embed_directory: PREFIX '${arg_PREFIX}' for ${directory} holds a ;, which "
      "CMake takes for a separator of two arguments: give a prefix without one")
  endif()
  set(set "${arg_NAME}")
  _dolvenix_embed_check_name("${set}" problem)
  if(problem)
    message(FATAL_ERROR "dolvenix_embed_directory: NAME '${set}' for ${directory} ${problem}: give it another NAME")
  endif()
  _dolvenix_embed_check_align(dolvenix_embed_directory "${arg_ALIGN}" "${directory}")
  _dolvenix_embed_check_target(dolvenix_embed_directory "${target}")
  get_filename_component(root "${directory}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  if(root MATCHES ";")
    message(FATAL_ERROR "dolvenix_embed_directory: the directory ${root} of the set ${set} holds a ;, which "
      "CMake takes for a separator of two paths: rename the folder")
  endif()
  set(arguments --name "${set}")
  foreach(keyword IN ITEMS FILES EXCLUDE)
    string(TOLOWER "--${keyword}" option)
    foreach(pattern IN LISTS arg_${keyword})
      if(pattern MATCHES ";")
        message(FATAL_ERROR "dolvenix_embed_directory: the ${keyword} pattern '${pattern}' for ${directory} "
          "holds a ;, which CMake takes for a separator of two arguments: give each pattern as an "
          "argument of its own, and ? for a ; of a name")
      endif()
      list(APPEND arguments "${option}" "${pattern}")
    endforeach()
  endforeach()
  if(DEFINED arg_PREFIX)
    list(APPEND arguments --prefix "${arg_PREFIX}")
  endif()
  if(arg_CONST)
    list(APPEND arguments --const)
  endif()
  if(DEFINED arg_ALIGN)
    list(APPEND arguments --align "${arg_ALIGN}")
  endif()
  if(arg_FOLLOW_OUTSIDE_LINKS)
    list(APPEND arguments --follow-outside-links)
  endif()
  # What a server needs beside the bytes: the scan checks the values and
  # refuses an option whose library it was built without.
  foreach(keyword IN ITEMS MIME_TYPES COMPRESS)
    if(keyword IN_LIST arg_KEYWORDS_MISSING_VALUES)
      message(FATAL_ERROR "dolvenix_embed_directory: ${keyword} for ${directory} needs a value: ${usage}")
    endif()
  endforeach()
  foreach(keyword IN ITEMS HASH MIME)
    if(arg_${keyword})
      string(TOLOWER "--${keyword}" option)
      list(APPEND arguments "${option}")
    endif()
  endforeach()
  foreach(type IN LISTS arg_MIME_TYPES)
    list(APPEND arguments --mime-type "${type}")
  endforeach()
  foreach(method IN LISTS arg_COMPRESS)
    list(APPEND arguments --compress "${method}")
  endforeach()
  _dolvenix_embed_directory_call_place("${target}" "${set}" place)
  _dolvenix_embed_claim_names(dolvenix_embed_directory "${target}" "${set}" "${place}" "${root}\n${arguments}")
  _dolvenix_embed_check_target_names("${target}" "${set}" "${root}")

  get_property(dir TARGET "${target}" PROPERTY DOLVENIX_EMBED_DIR)

  _dolvenix_embed_generator(dolvenix_embed_directory generator generator_file)
  # The rules wait for the end of the directory, when every custom command
  # that may make a file of the set is known (dolvenix_embed_rules.cmake).
  # The folder is kept as a list field: a [ of its name would join the items
  # after it.
  _dolvenix_embed_directory_names("${target}" "${set}" key scan)
  _dolvenix_embed_escape_field("${root}" root_field)
  set_property(DIRECTORY APPEND PROPERTY DOLVENIX_EMBED_PENDING_SETS "${key}")
  set_property(DIRECTORY PROPERTY "DOLVENIX_EMBED_DIRECTORY_${key}" "${target}" "${set}" "${root_field}"
    "${dir}" "${generator}" "${generator_file}")
  set_property(DIRECTORY PROPERTY "DOLVENIX_EMBED_DIRECTORY_ARGUMENTS_${key}" ${arguments})
  set_property(DIRECTORY PROPERTY "DOLVENIX_EMBED_DIRECTORY_PLACE_${key}" "${place}")
  _dolvenix_embed_defer_end()
endfunction()
