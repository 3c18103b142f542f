# The build step of dolvenix_embed: a part of a target's calls, run by
#
#   cmake -DDOLVENIX_EMBED_PART=<list> -DDOLVENIX_EMBED_TOOL=<tool> -P dolvenix_embed_step.cmake
#
# where <list> is the part's list that the configure wrote (its path as
# _dolvenix_embed_escape_argument gives it) and <tool> the dolvenix to run.
# It writes each call's header and wrapper where they differ, runs the tool
# for each text that is not current, and touches the part's stamp last. One
# step for many calls: the configure of a custom command and a generated
# source for each call cost several times what the calls themselves do. The
# step reads nothing of the configure's module but the part's format, so that
# a change of the module's checks or of its reserved names makes no step run
# again.
cmake_policy(VERSION 3.20...3.25)
include("${CMAKE_CURRENT_LIST_DIR}/dolvenix_embed_part_format.cmake")

# The header of NAME, declaring the array for C and C++. The header and the
# wrapper depend only on NAME, CONST, ALIGN and, for LARGE, the file's path,
# so that they are the same bytes in any build directory. dolvenix_embed.h
# declares the array, and with DOLVENIX_EMBED_TEXT defined, defines it from
# the tool's text, silent under strict flags, and hidden where the objects
# have visibility.
function(_dolvenix_embed_write_header dir name options)
  set(qualifiers "")
  if(options MATCHES "(^|,)CONST(,|$)")
    string(APPEND qualifiers "#define DOLVENIX_EMBED_CONST\n")
  endif()
  if(options MATCHES "(^|,)ALIGN,([0-9]+)(,|$)")
    string(APPEND qualifiers "#define DOLVENIX_EMBED_ALIGN ${CMAKE_MATCH_2}\n")
  endif()
  _dolvenix_embed_write_changed("${dir}/${name}.h" "\
/* Written by dolvenix_embed: declares ${name}, the embedded bytes and a final
   0 that is not counted, and their count, const size_t ${name}_size, for C
   and C++ (see dolvenix_embed.h). */
#ifndef DOLVENIX_EMBED_${name}_H
#define DOLVENIX_EMBED_${name}_H

#define DOLVENIX_EMBED_NAME ${name}
${qualifiers}#include \"dolvenix_embed.h\"

#endif
")
endfunction()

# LARGE: the wrapper whose array the assembler reads from the file, which the
# configure made a prerequisite of the object; <incbin> is the file as the
# assembler's string.
function(_dolvenix_embed_write_incbin_wrapper dir name incbin)
  _dolvenix_embed_write_changed("${dir}/${name}.c" "\
/* Written by dolvenix_embed: ${name} from the file below, which the
   assembler reads (LARGE). */
#define DOLVENIX_EMBED_INCBIN \"${incbin}\"
#include \"${name}.h\"
")
endfunction()

# The wrapper whose array is the tool's text, NAME.inc.
function(_dolvenix_embed_write_text_wrapper dir name)
  _dolvenix_embed_write_changed("${dir}/${name}.c" "\
/* Written by dolvenix_embed: ${name} from the text dolvenix wrote. */
#define DOLVENIX_EMBED_TEXT \"${name}.inc\"
#include \"${name}.h\"
")
endfunction()

# The text of NAME, <dir>/NAME.inc, from <input> by <tool>, where it is not
# current. What the text was made from, the file and the tool, is in a file
# of the NAME in <records_dir>, among the build's own files (it names paths
# of the build), written after the text and removed before it is made again,
# so that it never names what the text is not. A text is made again where
# that differs, which follows a NAME from one step to another, or where the
# file or the tool is newer than the text (or as new: a time stamp that
# cannot tell is taken as a change). <file> is the file as the call gave it,
# and <part> the part's list, whose stamp goes where the tool fails.
function(_dolvenix_embed_make_text dir name file input tool records_dir part)
  set(text "${dir}/${name}.inc")
  set(source "${input}\n${tool}\n")
  set(made_from "${records_dir}/${name}")
  set(made "")
  if(EXISTS "${made_from}")
    file(READ "${made_from}" made)
  endif()
  if(made STREQUAL source AND EXISTS "${text}" AND NOT "${input}" IS_NEWER_THAN "${text}"
      AND NOT "${tool}" IS_NEWER_THAN "${text}")
    return()
  endif()
  message(STATUS "Embedding ${file} as ${name}")
  file(REMOVE "${made_from}")
  # The text goes to a temporary name, and takes the text's place only after
  # the tool succeeded and only where it differs.
  execute_process(
    COMMAND "${tool}" "${input}"
    OUTPUT_FILE "${text}.tmp"
    ERROR_VARIABLE errors
    RESULT_VARIABLE status)
  if(NOT status STREQUAL "0")
    # The tool's ERR line has no line end of its own. Nothing of the text
    # stays, so that no build takes it as current, and the stamp goes too,
    # so that a Makefile, which does not look at what the step makes besides
    # it, runs the step again.
    message(NOTICE "${errors}")
    file(REMOVE "${text}.tmp" "${text}" "${part}.done")
    message(FATAL_ERROR "dolvenix_embed: ${tool} failed (${status}) on ${input}")
  endif()
  if(EXISTS "${text}")
    file(SHA256 "${text}.tmp" new_hash)
    file(SHA256 "${text}" old_hash)
  else()
    set(new_hash new)
    set(old_hash "")
  endif()
  if(new_hash STREQUAL old_hash)
    file(REMOVE "${text}.tmp")
  else()
    file(RENAME "${text}.tmp" "${text}")
  endif()
  file(WRITE "${made_from}" "${source}")
endfunction()

# The step: PART, the part's list as the command line has it, and TOOL.
function(_dolvenix_embed_step)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "PART;TOOL" "")
  _dolvenix_embed_unescape_argument("${arg_PART}" part)
  _dolvenix_embed_read_part_list("${part}" dir lines)
  _dolvenix_embed_records_dir("${part}" records_dir)
  foreach(line IN LISTS lines)
    _dolvenix_embed_read_part_line("${line}" call)
    if(call_name STREQUAL "")
      continue()
    endif()
    _dolvenix_embed_write_header("${dir}" "${call_name}" "${call_options}")
    if(NOT call_incbin STREQUAL "")
      _dolvenix_embed_write_incbin_wrapper("${dir}" "${call_name}" "${call_incbin}")
    else()
      _dolvenix_embed_write_text_wrapper("${dir}" "${call_name}")
      _dolvenix_embed_make_text("${dir}" "${call_name}" "${call_file}" "${call_input}" "${arg_TOOL}"
        "${records_dir}" "${part}")
    endif()
  endforeach()
  file(TOUCH "${part}.done")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  _dolvenix_embed_step(PART "${DOLVENIX_EMBED_PART}" TOOL "${DOLVENIX_EMBED_TOOL}")
endif()
