# dolvenix_embed(<target> <file> [NAME <identifier>])
#
# Compiles the bytes of <file> into <target> as `char NAME[]` (the bytes and a
# final 0) and `const size_t NAME_size` (the byte count), declared for C and
# C++ in "NAME.h". NAME defaults to the file's name made into a C identifier.
# The array text is written at build time by the dolvenix tool: the target
# dolvenix::dolvenix (installed, or built in the same tree), or the tool named
# by DOLVENIX_EXECUTABLE, which a cross build sets to one that runs on the
# build machine.
#
# This file is also the build-time step itself, run by `cmake -P` with the
# DOLVENIX_EMBED_* variables set: see the end of the file.
cmake_policy(VERSION 3.20...3.25)

set(DOLVENIX_EXECUTABLE "" CACHE FILEPATH
  "dolvenix for dolvenix_embed to run; empty: the dolvenix::dolvenix target")

function(dolvenix_embed target file)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "NAME" "")
  if(arg_UNPARSED_ARGUMENTS OR arg_KEYWORDS_MISSING_VALUES)
    message(FATAL_ERROR "dolvenix_embed: usage: dolvenix_embed(<target> <file> [NAME <identifier>])")
  endif()
  if(NOT TARGET "${target}")
    message(FATAL_ERROR "dolvenix_embed: there is no target '${target}'")
  endif()
  # A custom command gets its rule only in the directory of the target that
  # lists its output.
  get_target_property(target_dir "${target}" SOURCE_DIR)
  if(NOT target_dir STREQUAL CMAKE_CURRENT_SOURCE_DIR)
    message(FATAL_ERROR "dolvenix_embed: call it in the directory that defines ${target} (${target_dir})")
  endif()
  get_property(languages GLOBAL PROPERTY ENABLED_LANGUAGES)
  if(NOT "C" IN_LIST languages)
    message(FATAL_ERROR "dolvenix_embed: the array is compiled as C: enable C in project() or with enable_language(C)")
  endif()

  get_filename_component(input "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  if(DEFINED arg_NAME)
    set(name "${arg_NAME}")
  else()
    get_filename_component(name "${input}" NAME)
    string(MAKE_C_IDENTIFIER "${name}" name)
  endif()
  # Keywords of C and C++ are not identifiers, and the header is read by both.
  set(keywords
    alignas alignof and and_eq asm auto bitand bitor bool break case catch char
    char8_t char16_t char32_t class co_await co_return co_yield compl concept const
    const_cast consteval constexpr constinit continue decltype default delete do
    double dynamic_cast else enum explicit export extern false float for friend
    goto if inline int long mutable namespace new noexcept not not_eq nullptr
    operator or or_eq private protected public register reinterpret_cast
    requires restrict return short signed sizeof static static_assert static_cast
    struct switch template this thread_local throw true try typedef typeid
    typename typeof typeof_unqual union unsigned using virtual void volatile
    wchar_t while xor xor_eq)
  if(NOT name MATCHES "^[A-Za-z_][A-Za-z0-9_]*$" OR name IN_LIST keywords)
    message(FATAL_ERROR "dolvenix_embed: NAME '${name}' for ${file} is not a C identifier: "
      "use letters, digits and underscores, not starting with a digit, and no C or C++ keyword")
  endif()
  # NAME and NAME_size are both external names of the target's program.
  get_target_property(taken "${target}" DOLVENIX_EMBED_NAMES)
  if(taken AND (name IN_LIST taken OR "${name}_size" IN_LIST taken))
    message(FATAL_ERROR "dolvenix_embed: ${target} already has an embedded ${name} or ${name}_size: give ${file} another NAME")
  endif()
  set_property(TARGET "${target}" APPEND PROPERTY DOLVENIX_EMBED_NAMES "${name}" "${name}_size")

  if(DOLVENIX_EXECUTABLE)
    if(NOT EXISTS "${DOLVENIX_EXECUTABLE}" OR IS_DIRECTORY "${DOLVENIX_EXECUTABLE}")
      message(FATAL_ERROR "dolvenix_embed: DOLVENIX_EXECUTABLE is '${DOLVENIX_EXECUTABLE}', which is not a program")
    endif()
    set(tool "${DOLVENIX_EXECUTABLE}")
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
    set(tool "$<TARGET_FILE:dolvenix::dolvenix>")
  else()
    message(FATAL_ERROR "dolvenix_embed: no dolvenix tool: call find_package(dolvenix), "
      "bring dolvenix into the build, or set DOLVENIX_EXECUTABLE")
  endif()

  # One directory per target: the same file embedded in two targets gives two
  # independent commands with outputs of their own.
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/dolvenix_embed/${target}")
  set(header "${dir}/${name}.h")
  set(wrapper "${dir}/${name}.c")
  set(array "${dir}/${name}.inc")
  # The header and the wrapper depend only on NAME, so that they are the same
  # bytes in any build directory, and are rewritten only when they change.
  file(CONFIGURE OUTPUT "${header}" @ONLY CONTENT [[
/* Written by dolvenix_embed: the embedded bytes and their count. */
#ifndef DOLVENIX_EMBED_@name@_H
#define DOLVENIX_EMBED_@name@_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* @name@_size bytes, followed by a 0 that is not counted. */
extern char @name@[];
extern const size_t @name@_size;

#ifdef __cplusplus
}
#endif

#endif
]])
  # The tool's text assigns 0x80 to 0xFF to plain char and ends without a
  # line end, which strict flags report (gcc: -Woverflow under -Wpedantic,
  # -Wconversion; clang: -Wsign-conversion, -Wnewline-eof). The warnings are
  # turned off for the included text alone, so the target's own sources keep
  # every flag they are given.
  file(CONFIGURE OUTPUT "${wrapper}" @ONLY CONTENT [[
/* Written by dolvenix_embed: @name@ from the text dolvenix wrote. */
#include "@name@.h"

#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Weverything"
#elif defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Woverflow"
#pragma GCC diagnostic ignored "-Wconversion"
#endif

#define hexdata @name@
#include "@name@.inc"
#undef hexdata

#if defined(__clang__)
#pragma clang diagnostic pop
#elif defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

const size_t @name@_size = sizeof @name@ - 1;
]])

  # The file is a dependency through the depfile the step writes, not through
  # DEPENDS: a file that is gone then makes the build run dolvenix, which says
  # so, where a missing DEPENDS entry would stop the build before it. A file
  # that the build makes itself still needs DEPENDS for the order.
  set(depends "")
  get_source_file_property(generated "${input}" GENERATED)
  if(generated)
    list(APPEND depends "${input}")
  endif()
  # $<TARGET_FILE> in COMMAND orders the build of an in-tree tool first; in
  # DEPENDS it makes a rebuilt or reinstalled tool run again.
  list(APPEND depends "${tool}")
  add_custom_command(
    OUTPUT "${array}"
    COMMAND "${CMAKE_COMMAND}"
            "-DDOLVENIX_EMBED_TOOL=${tool}"
            "-DDOLVENIX_EMBED_INPUT=${input}"
            "-DDOLVENIX_EMBED_OUTPUT=${array}"
            -P "${CMAKE_CURRENT_FUNCTION_LIST_FILE}"
    DEPENDS ${depends}
    DEPFILE "${array}.d"
    COMMENT "Embedding ${file} as ${name}"
    VERBATIM)
  set_source_files_properties("${array}" PROPERTIES HEADER_FILE_ONLY ON)
  set_source_files_properties("${wrapper}" PROPERTIES OBJECT_DEPENDS "${array}")
  target_sources("${target}" PRIVATE "${wrapper}" "${header}" "${array}")
  target_include_directories("${target}" PRIVATE "${dir}")
endfunction()

# The build-time step: the tool's text goes to a temporary name and is renamed
# only after the tool succeeded, so a failed run leaves nothing that a later
# build takes as current, and the depfile names the input for the next build.
if(CMAKE_SCRIPT_MODE_FILE AND DEFINED DOLVENIX_EMBED_OUTPUT)
  execute_process(
    COMMAND "${DOLVENIX_EMBED_TOOL}" "${DOLVENIX_EMBED_INPUT}"
    OUTPUT_FILE "${DOLVENIX_EMBED_OUTPUT}.tmp"
    ERROR_VARIABLE errors
    RESULT_VARIABLE status)
  if(NOT status STREQUAL "0")
    # The tool's ERR line has no line end of its own.
    message(NOTICE "${errors}")
    file(REMOVE "${DOLVENIX_EMBED_OUTPUT}.tmp")
    message(FATAL_ERROR "dolvenix_embed: ${DOLVENIX_EMBED_TOOL} failed (${status}) on ${DOLVENIX_EMBED_INPUT}")
  endif()
  file(RENAME "${DOLVENIX_EMBED_OUTPUT}.tmp" "${DOLVENIX_EMBED_OUTPUT}")
  # Make's and Ninja's depfile syntax: blanks, # and $ are escaped.
  set(depfile_entries "")
  foreach(path IN ITEMS "${DOLVENIX_EMBED_OUTPUT}" "${DOLVENIX_EMBED_INPUT}")
    string(REPLACE "\\" "/" path "${path}")
    string(REPLACE "$" "$$" path "${path}")
    string(REGEX REPLACE "([ #])" "\\\\\\1" path "${path}")
    list(APPEND depfile_entries "${path}")
  endforeach()
  list(GET depfile_entries 0 depfile_target)
  list(GET depfile_entries 1 depfile_input)
  file(WRITE "${DOLVENIX_EMBED_OUTPUT}.d" "${depfile_target}: ${depfile_input}\n")
endif()
