# dolvenix_embed(<target> <file> [NAME <identifier>] [CONST] [ALIGN <bytes>]
#                [LARGE | TEXT])
#
# Compiles the bytes of <file> into <target> as `char NAME[]` (the bytes and a
# final 0) and `const size_t NAME_size` (the byte count), declared for C and
# C++ in "NAME.h". NAME defaults to the file's name made into a C identifier.
# CONST makes it `const char NAME[]`, in read-only data; ALIGN puts it at a
# multiple of <bytes>, a power of two up to 4096. LARGE gives the file to the
# assembler instead, which reads it as it stands, for files that the text
# would take the compiler minutes and gigabytes to compile: the build step
# assembles an object of it, on the build machine, which the target links
# as an object of its own; where the compiler has no GNU-compatible assembler, the configure warns, and the text
# is used. A file bigger than 1 MiB at the configure goes to the assembler
# without LARGE, where there is one; TEXT keeps it to the text, for a compile
# cache or a distributed compile that wants the array's source. Otherwise
# the array text is written at build time by the dolvenix
# tool: the target dolvenix::dolvenix
# (installed, or built in the same tree), or the tool named by
# DOLVENIX_EXECUTABLE, which a cross build sets to one that runs on the build
# machine. The installed dolvenix_embed.h makes the array from the text, as it
# does for other build systems.
#
# NAME and NAME_size are external names of the whole program, so one NAME
# stands for one file throughout the build. The rules are made at the end of
# the calling directory, when every custom command that may make the file is
# known.
#
# The module is in files by job: this one, the function and the checks of a
# call; dolvenix_embed_directory_end.cmake, the rules made at the end of the
# directory, and the stale files found at the end of the top-level one;
# dolvenix_embed_part_format.cmake, what the configure writes and the build
# step, the program dolvenix-embed (src/embed.cc), reads; dolvenix_embed_reserved_names.cmake, the names an array cannot have;
# dolvenix_embed_directory.cmake, the function dolvenix_embed_directory, a
# set of files by path, and the end of its directory (named for the
# function, as this file is: the CMake directory's end of the single files
# is dolvenix_embed_directory_end.cmake's).
# Included from a `cmake -P` script, this file only defines its functions.
cmake_policy(VERSION 3.20...3.25)
# The module's files, each a job: the reserved names, the part's format that
# the configure and the build step share, the end of the directory that
# makes the rules, and the call of a set of files. The build step itself is
# the program dolvenix-embed, which the build runs.
include("${CMAKE_CURRENT_LIST_DIR}/dolvenix_embed_reserved_names.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/dolvenix_embed_part_format.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/dolvenix_embed_directory_end.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/dolvenix_embed_directory.cmake")

if(NOT CMAKE_SCRIPT_MODE_FILE)
  set(DOLVENIX_EXECUTABLE "" CACHE FILEPATH
    "dolvenix for dolvenix_embed to run; empty: the dolvenix::dolvenix target")
  set(DOLVENIX_EMBED_EXECUTABLE "" CACHE FILEPATH
    "dolvenix-embed, dolvenix_embed's build step; empty: the dolvenix::embed target, or the one beside DOLVENIX_EXECUTABLE in a cross build")
  _dolvenix_embed_schedule_stale_pass()
endif()
# The header that makes the array from the tool's text: the file that
# includes this one names it, installed or in the source tree.
set_property(GLOBAL PROPERTY DOLVENIX_EMBED_HEADER "${dolvenix_embed_header}")

# A call goes through small steps, in this order: the arguments are parsed
# and checked, the target is made ready (its directory of generated files,
# the tool, the end of the directory deferred), the NAME is checked, then
# the target's names and the file's name, and the call is kept for the end
# of the directory (dolvenix_embed_directory_end.cmake), where its path and
# program-wide names are checked and it becomes a line of a part's list,
# which the build step reads. A new option is a keyword of the parser, which
# puts it among the options, and a part of the step, which reads it back.
#
# A call costs the configure the same whatever came before it: each check
# is a look-up or a test that almost every call passes before anything else
# it does.
function(dolvenix_embed target file)
  set(given "")
  set(options "")
  if(NOT ARGC EQUAL 2)
    cmake_parse_arguments(PARSE_ARGV 2 arg "CONST;LARGE;TEXT" "NAME;ALIGN" "")
    _dolvenix_embed_check_arguments("${file}" "${ARGN}" "${arg_UNPARSED_ARGUMENTS}"
      "${arg_KEYWORDS_MISSING_VALUES}" "${arg_ALIGN}")
    _dolvenix_embed_options("${arg_CONST}" "${arg_ALIGN}" "${arg_LARGE}" "${arg_TEXT}" options)
    set(given "${arg_NAME}")
  elseif(file STREQUAL "")
    _dolvenix_embed_check_arguments("${file}" "" "" "" "")
  endif()
  # A target is checked, given its directory of generated files, and its
  # tool found (one DOLVENIX_EXECUTABLE gives one), once in a directory: the
  # directory property says so and holds the tool, as a list field. An
  # imported dolvenix::dolvenix is seen only below the directory that found
  # it. The end of the directory forgets them, so that the first call after
  # it (one deferred past it) defers the end again.
  get_property(tool_field DIRECTORY PROPERTY "DOLVENIX_EMBED_READY_${target}_${DOLVENIX_EXECUTABLE}")
  if("${tool_field}" STREQUAL "")
    _dolvenix_embed_prepare_target("${target}" "${DOLVENIX_EXECUTABLE}" tool_field)
  endif()
  # Without a NAME given, the file's name made into a C identifier. A
  # backslash is a separator here, as for get_filename_component, and
  # refused below.
  if(NOT given STREQUAL "")
    set(name "${given}")
  else()
    string(REGEX REPLACE "^.*[/\\]" "" name "${file}")
    string(MAKE_C_IDENTIFIER "${name}" name)
  endif()
  # Most NAMEs pass the rules that _dolvenix_embed_check_name tests first, as
  # DOLVENIX_EMBED_NAME_PATTERN and DOLVENIX_EMBED_LONGEST_NAME give them,
  # and are no reserved name: the whole check runs for the others, and says
  # why.
  get_property(plain GLOBAL PROPERTY DOLVENIX_EMBED_NAME_PATTERN)
  get_property(longest GLOBAL PROPERTY DOLVENIX_EMBED_LONGEST_NAME)
  string(LENGTH "${name}" length)
  string(TOLOWER "${name}" folded)
  set(problem "")
  if(NOT name MATCHES "${plain}" OR length GREATER longest)
    _dolvenix_embed_check_name("${name}" problem)
  else()
    get_property(problem GLOBAL PROPERTY DOLVENIX_EMBED_RESERVED_${name})
    get_property(problem_in_any_case GLOBAL PROPERTY DOLVENIX_EMBED_RESERVED_IN_ANY_CASE_${folded})
    string(APPEND problem "${problem_in_any_case}")
  endif()
  if(NOT "${problem}" STREQUAL "")
    _dolvenix_embed_check_name("${name}" problem)
    _dolvenix_embed_refuse_name("${file}" "${given}" "${name}" "${problem}")
  endif()
  # The target's names: a NAME whose lower case, or whose NAME_size in lower
  # case, the target has, or one that ends in _size, may clash, and
  # _dolvenix_embed_check_target_names says whether it does.
  get_property(taken TARGET "${target}" PROPERTY DOLVENIX_EMBED_FOLDED_${folded} SET)
  get_property(taken_size TARGET "${target}" PROPERTY DOLVENIX_EMBED_FOLDED_${folded}_size SET)
  if(taken OR taken_size OR name MATCHES "_size$")
    _dolvenix_embed_check_target_names("${target}" "${name}" "${file}")
  else()
    set_property(TARGET "${target}" PROPERTY DOLVENIX_EMBED_FOLDED_${folded} "${name}")
  endif()
  # CMake reads a backslash as a directory separator on every host.
  if(NOT CMAKE_HOST_WIN32 AND file MATCHES "[\\]")
    message(FATAL_ERROR "dolvenix_embed: cannot embed ${file}: CMake takes the backslash in its name "
      "for a directory separator; rename the file")
  endif()
  set(file_field "${file}")
  get_property(field_characters GLOBAL PROPERTY DOLVENIX_EMBED_FIELD_CHARACTERS)
  if(file MATCHES "${field_characters}")
    _dolvenix_embed_escape_field("${file}" file_field)
  endif()
  # The call, kept for the end of the directory, which makes the rules of
  # all of them, in the order of the calls: its NAME, its file, and what it
  # shares with the calls around it, its target, options and tool, as one
  # item, in three lists that grow in place. Target names and NAMEs hold no
  # ; and a field none of its own.
  set_property(DIRECTORY APPEND PROPERTY DOLVENIX_EMBED_PENDING_NAMES "${name}")
  set_property(DIRECTORY APPEND PROPERTY DOLVENIX_EMBED_PENDING_FILES "${file_field}")
  set_property(DIRECTORY APPEND PROPERTY DOLVENIX_EMBED_PENDING_KINDS "${target}|${options}|${tool_field}")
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
  get_property(deferred DIRECTORY PROPERTY DOLVENIX_EMBED_DEFERRED)
  if(NOT deferred)
    set_property(DIRECTORY PROPERTY DOLVENIX_EMBED_DEFERRED ON)
    cmake_language(DEFER CALL _dolvenix_embed_directory_end)
    # The stale files are found once every end has run.
    get_property(ends GLOBAL PROPERTY DOLVENIX_EMBED_ENDS_PENDING)
    math(EXPR ends "0${ends} + 1")
    set_property(GLOBAL PROPERTY DOLVENIX_EMBED_ENDS_PENDING "${ends}")
    _dolvenix_embed_schedule_stale_pass()
  endif()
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

# The NAME rules that most names pass in one test each, the call's fast
# test and _dolvenix_embed_check_name's first: an identifier with no
# underscore at either end and none doubled (the four rules about them in
# one expression), and the longest NAME. A file name has at most 255 bytes
# on the common file systems, and the longest one made from NAME is the
# build step's NAME.inc.tmp: 255 - 8. (The header, the wrapper, the
# assembler source and the object go through NAME.h.tmp and the like, which
# are shorter: see src/embed.cc.)
set_property(GLOBAL PROPERTY DOLVENIX_EMBED_NAME_PATTERN "^[A-Za-z][A-Za-z0-9]*(_[A-Za-z0-9]+)*$")
set_property(GLOBAL PROPERTY DOLVENIX_EMBED_LONGEST_NAME 247)

# Why <name> cannot be the name of an embedded array, or empty if it can.
function(_dolvenix_embed_check_name name out)
  get_property(plain GLOBAL PROPERTY DOLVENIX_EMBED_NAME_PATTERN)
  get_property(longest GLOBAL PROPERTY DOLVENIX_EMBED_LONGEST_NAME)
  string(LENGTH "${name}" length)
  if(name MATCHES "${plain}")
    string(TOLOWER "${name}" folded)
    get_property(problem GLOBAL PROPERTY DOLVENIX_EMBED_RESERVED_${name})
    if(NOT "${problem}" STREQUAL "")
    elseif(length GREATER longest)
      set(problem "is longer than the ${longest} characters that the names of its generated files leave")
    else()
      get_property(problem GLOBAL PROPERTY DOLVENIX_EMBED_RESERVED_IN_ANY_CASE_${folded})
    endif()
  elseif(NOT name MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
    set(problem "is not a C identifier (letters, digits and underscores, not starting with a digit)")
  elseif(name MATCHES "^_")
    set(problem "starts with an underscore: such names are reserved to the compiler and its library")
  elseif(name MATCHES "__")
    set(problem "holds a double underscore: such names are reserved in C++")
  else()
    set(problem "ends with an underscore, and ${name}_size would hold a double underscore, which C++ reserves")
  endif()
  set(${out} "${problem}" PARENT_SCOPE)
endfunction()

# The refusal of <name>, the NAME <given> or, where none is given, <file>'s
# by default, for <problem>, as _dolvenix_embed_check_name found it.
function(_dolvenix_embed_refuse_name file given name problem)
  if(NOT given STREQUAL "")
    message(FATAL_ERROR "dolvenix_embed: NAME '${given}' for ${file} ${problem}: give it another NAME")
  endif()
  # MAKE_C_IDENTIFIER puts an underscore in front of a leading digit: the
  # user's file starts with the digit, which is what the message says.
  string(REGEX REPLACE "^.*[/\\]" "" file_name "${file}")
  if(file_name MATCHES "^[0-9]")
    message(FATAL_ERROR "dolvenix_embed: ${file} has no NAME by default: its name starts with a digit, "
      "and a C identifier cannot: give it a NAME")
  endif()
  message(FATAL_ERROR "dolvenix_embed: the NAME that ${file} would have by default, '${name}', "
    "${problem}: give it a NAME")
endfunction()

# In one target the two names, and the generated files, which are one file
# where file names ignore case: refused where they clash, and taken where
# not. Each NAME of a target is a property of it under the NAME in lower
# case, which holds the NAME, so that a NAME taken is one look-up away.
function(_dolvenix_embed_check_target_names target name file)
  string(TOLOWER "${name}" folded)
  get_property(taken TARGET "${target}" PROPERTY DOLVENIX_EMBED_FOLDED_${folded})
  get_property(taken_size TARGET "${target}" PROPERTY DOLVENIX_EMBED_FOLDED_${folded}_size)
  set(taken_base "")
  if(name MATCHES "^(.+)_size$")
    string(TOLOWER "${CMAKE_MATCH_1}" folded_base)
    get_property(taken_base TARGET "${target}" PROPERTY DOLVENIX_EMBED_FOLDED_${folded_base})
    if(NOT "${taken_base}" STREQUAL CMAKE_MATCH_1)
      set(taken_base "")
    endif()
  endif()
  if("${taken}" STREQUAL name OR "${taken_size}" STREQUAL "${name}_size" OR NOT "${taken_base}" STREQUAL "")
    if("${taken}" STREQUAL name)
      set(owner "${name}")
    elseif(NOT "${taken_base}" STREQUAL "")
      set(owner "${taken_base}")
    else()
      string(REGEX REPLACE "_size$" "" owner "${taken_size}")
    endif()
    _dolvenix_embed_file_of_name("${owner}" owner_file)
    message(FATAL_ERROR "dolvenix_embed: ${target} already has an embedded ${name} or ${name}_size: give ${file} another NAME "
      "(${owner_file} has ${owner})")
  endif()
  if(NOT "${taken}" STREQUAL "")
    message(FATAL_ERROR "dolvenix_embed: NAME '${name}' for ${file} differs only in case from a NAME that ${target} "
      "already has, and their files would be one where file names ignore case: give it another NAME")
  endif()
  set_property(TARGET "${target}" PROPERTY DOLVENIX_EMBED_FOLDED_${folded} "${name}")
endfunction()

# The file whose array is <name>, for a refusal: as its call gave it, where
# the call waits for the end of this directory, or as an earlier end found
# it.
function(_dolvenix_embed_file_of_name name out)
  get_property(names DIRECTORY PROPERTY DOLVENIX_EMBED_PENDING_NAMES)
  list(FIND names "${name}" index)
  set(record "")
  if(index GREATER -1)
    get_property(files DIRECTORY PROPERTY DOLVENIX_EMBED_PENDING_FILES)
    list(GET files ${index} file)
  else()
    get_property(record GLOBAL PROPERTY DOLVENIX_EMBED_SYMBOL_${name})
    list(GET record 2 file)
  endif()
  _dolvenix_embed_unescape_field("${file}" file)
  # A set's record holds its call's place.
  if(record MATCHES "^set;")
    list(GET record 3 set)
    set(file "the set ${set} (${file})")
  endif()
  set(${out} "${file}" PARENT_SCOPE)
endfunction()
