# The build step of dolvenix_embed: a part of a target's calls, run by
#
#   cmake -DDOLVENIX_EMBED_PART=<list> -DDOLVENIX_EMBED_TOOL=<tool>
#     [-DDOLVENIX_EMBED_MAKE=<makefile>] -P dolvenix_embed_step.cmake
#
# where <list> is the part's list that the configure wrote (its path as
# _dolvenix_embed_escape_argument gives it), <tool> the dolvenix to run and,
# with Make, <makefile> the target's makefile of dependencies (escaped as
# <list> is). It writes each call's header and wrapper where they differ,
# runs the tool for each text that is not current, assembles each LARGE
# object that is not current, and touches the part's stamp last. One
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

# LARGE: the assembler source of NAME, <dir>/NAME.S, which reads the file
# (<incbin>, its assembler's string) by .incbin. The compiler's own macros
# say the object format, the label prefix (__USER_LABEL_PREFIX__: _ on
# Mach-O and 32-bit Windows) and the size of size_t, as they do for the C
# the header makes. The source depends on NAME, the options and the file's
# path, as the header does.
function(_dolvenix_embed_write_assembler_source dir name options incbin)
  set(writable ON)
  if(options MATCHES "(^|,)CONST(,|$)")
    set(writable OFF)
  endif()
  set(align "")
  if(options MATCHES "(^|,)ALIGN,([0-9]+)(,|$)")
    set(align "  .balign ${CMAKE_MATCH_2}\n")
  endif()
  if(writable)
    set(elf_section ".data.${name},\"aw\"")
    set(macho_section "__DATA,__data")
    set(coff_section ".data")
  else()
    set(elf_section ".rodata.${name},\"a\"")
    set(macho_section "__TEXT,__const")
    set(coff_section ".section .rdata,\"dr\"")
  endif()
  _dolvenix_embed_write_changed("${dir}/${name}.S" "\
/* Written by dolvenix_embed: ${name} from the file below, which the
   assembler reads (LARGE). Assembled by the target's C compiler, whose
   macros give the object format, the label prefix and size_t. */
#define DOLVENIX_EMBED_JOIN2_(a, b) a##b
#define DOLVENIX_EMBED_JOIN_(a, b) DOLVENIX_EMBED_JOIN2_(a, b)
#define DOLVENIX_EMBED_ARRAY_ DOLVENIX_EMBED_JOIN_(__USER_LABEL_PREFIX__, ${name})
#define DOLVENIX_EMBED_SIZE_ DOLVENIX_EMBED_JOIN_(__USER_LABEL_PREFIX__, ${name}_size)
#if __SIZEOF_SIZE_T__ == 8
#define DOLVENIX_EMBED_SIZE_T_ .quad
#elif __SIZEOF_SIZE_T__ == 4
#define DOLVENIX_EMBED_SIZE_T_ .long
#elif __SIZEOF_SIZE_T__ == 2
#define DOLVENIX_EMBED_SIZE_T_ .short
#else
#error \"dolvenix_embed: LARGE knows a size_t of 2, 4 or 8 bytes only\"
#endif
/* ELF: a section for each array, as -fdata-sections gives, hidden, as the
   objects of the text are, with the type and size a debugger and the
   dynamic linker expect, and the note of a stack that is not executable,
   which an assembler source does not get by itself. Mach-O: hidden too.
   COFF has no visibility: a program's data is its own unless exported. A
   directive a line: arm64 Mach-O reads a ; as a comment. */
#if defined(__ELF__)
  .section ${elf_section}, %progbits
  .globl DOLVENIX_EMBED_ARRAY_
  .hidden DOLVENIX_EMBED_ARRAY_
  .type DOLVENIX_EMBED_ARRAY_, %object
#elif defined(__APPLE__) && defined(__MACH__)
  .section ${macho_section}
  .globl DOLVENIX_EMBED_ARRAY_
  .private_extern DOLVENIX_EMBED_ARRAY_
#elif defined(_WIN32) || defined(__CYGWIN__)
  ${coff_section}
  .globl DOLVENIX_EMBED_ARRAY_
#else
#error \"dolvenix_embed: LARGE knows the sections of ELF, COFF and Mach-O objects only\"
#endif
${align}DOLVENIX_EMBED_ARRAY_:
  .incbin \"${incbin}\"
1:
  .byte 0
#if defined(__ELF__)
  .size DOLVENIX_EMBED_ARRAY_, . - DOLVENIX_EMBED_ARRAY_
  .section .rodata.${name}_size, \"a\", %progbits
  .globl DOLVENIX_EMBED_SIZE_
  .hidden DOLVENIX_EMBED_SIZE_
  .type DOLVENIX_EMBED_SIZE_, %object
#elif defined(__APPLE__) && defined(__MACH__)
  .section __TEXT,__const
  .globl DOLVENIX_EMBED_SIZE_
  .private_extern DOLVENIX_EMBED_SIZE_
#else
  .section .rdata,\"dr\"
  .globl DOLVENIX_EMBED_SIZE_
#endif
  .balign __SIZEOF_SIZE_T__
DOLVENIX_EMBED_SIZE_:
  DOLVENIX_EMBED_SIZE_T_ 1b - DOLVENIX_EMBED_ARRAY_
#if defined(__ELF__)
  .size DOLVENIX_EMBED_SIZE_, __SIZEOF_SIZE_T__
  .section .note.GNU-stack, \"\", %progbits
#endif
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

# <path>.tmp, which the step made, takes <path>'s place where it differs, and
# is removed where it does not, so that nothing that depends on <path> is
# made again for the same bytes. The bytes are read only where the sizes
# are the same: a LARGE object is as big as its file.
function(_dolvenix_embed_take_changed path)
  if(EXISTS "${path}")
    file(SIZE "${path}" old_size)
    file(SIZE "${path}.tmp" new_size)
    if(old_size EQUAL new_size)
      file(SHA256 "${path}" old_hash)
      file(SHA256 "${path}.tmp" new_hash)
      if(new_hash STREQUAL old_hash)
        file(REMOVE "${path}.tmp")
        return()
      endif()
    endif()
  endif()
  file(RENAME "${path}.tmp" "${path}")
endfunction()

# <program> failed with <status> on <input>, saying <errors>: nothing of
# what it made stays, <made> (the output, its temporary and its record's),
# so that no build takes it as current, and the part's stamp goes too, so
# that a Makefile, which does not look at what the step makes besides it,
# runs the step again. The tool's ERR line has no line end of its own.
function(_dolvenix_embed_fail part program status input errors made)
  message(NOTICE "${errors}")
  file(REMOVE ${made} "${part}.done" "${part}.start")
  message(FATAL_ERROR "dolvenix_embed: ${program} failed (${status}) on ${input}")
endfunction()

# Whether <output> is current: <record> says it was made from <made_from>,
# and neither <input> nor <program> (none where empty) is newer than the
# record or as new (a time stamp that cannot tell is taken as a change).
# The texts and the LARGE objects are made again by this one rule.
function(_dolvenix_embed_is_current output record made_from input program out)
  set(current OFF)
  if(EXISTS "${record}" AND EXISTS "${output}")
    file(READ "${record}" made)
    if(made STREQUAL made_from AND NOT "${input}" IS_NEWER_THAN "${record}"
        AND (program STREQUAL "" OR NOT "${program}" IS_NEWER_THAN "${record}"))
      set(current ON)
    endif()
  endif()
  set(${out} ${current} PARENT_SCOPE)
endfunction()

# The text of NAME, <dir>/NAME.inc, from <input> by <tool>, where it is not
# current. What the text was made from, the file and <tool_identity> (what
# the tool is, which the part's list says), is in a file of the NAME in
# <records_dir>, among the build's own files (it names paths of the build),
# written before the tool reads the file and put in place after the text is
# current, so that it never names what the text is not, and its time is
# that of the last look at the file. A text is made again where that
# differs, which follows a NAME from one step to another, or where the file
# or the tool is newer than the record (or as new: a time stamp that cannot
# tell is taken as a change). So a file touched without a change, or a tool
# rebuilt, runs the tool once, and a text that came out the same keeps its
# time. <file> is the file as the call gave it, and <part> the part's list.
function(_dolvenix_embed_make_text dir name file input tool tool_identity records_dir part)
  set(text "${dir}/${name}.inc")
  set(source "${input}\n${tool_identity}\n")
  set(record "${records_dir}/${name}")
  _dolvenix_embed_is_current("${text}" "${record}" "${source}" "${input}" "${tool}" current)
  if(current)
    return()
  endif()
  message(STATUS "Embedding ${file} as ${name}")
  file(REMOVE "${record}")
  file(WRITE "${record}.tmp" "${source}")
  # The text goes to a temporary name, and takes the text's place only after
  # the tool succeeded and only where it differs.
  execute_process(
    COMMAND "${tool}" "${input}"
    OUTPUT_FILE "${text}.tmp"
    ERROR_VARIABLE errors
    RESULT_VARIABLE status)
  if(NOT status STREQUAL "0")
    _dolvenix_embed_fail("${part}" "${tool}" "${status}" "${input}" "${errors}"
      "${text}.tmp;${text};${record}.tmp")
  endif()
  _dolvenix_embed_take_changed("${text}")
  file(RENAME "${record}.tmp" "${record}")
endfunction()

# LARGE: the object of NAME, <dir>/NAME.o, assembled from NAME.S by the C
# compiler driver, <assembler> (a list; <assembler_line> as the part's list
# writes it, for the record), here where the build runs. The object is the
# target's as an object, not a source: the compiler launcher (distcc,
# icecream), which would read the file on another host, never sees it, and
# link-time optimisation, whose symbol table gcc writes without the names of
# a top-level asm, so that a static library's member was never taken, has no
# part in it. The object is made again as a text is (see
# _dolvenix_embed_make_text), where the compiler is newer than the record,
# or the source: the step writes the source before the record, often within
# one tick of the clock. A new object that is the old one's bytes leaves the
# old one, and its time, in place, so that nothing links again.
function(_dolvenix_embed_make_object dir name file input assembler assembler_line records_dir part)
  set(source "${dir}/${name}.S")
  set(object "${dir}/${name}.o")
  set(made_from "${input}\n${assembler_line}\n")
  set(record "${records_dir}/${name}")
  list(GET assembler 0 compiler)
  # A compiler found on PATH has no time stamp to compare.
  set(compiler_file "")
  if(IS_ABSOLUTE "${compiler}")
    set(compiler_file "${compiler}")
  endif()
  _dolvenix_embed_is_current("${object}" "${record}" "${made_from}" "${input}" "${compiler_file}"
    current)
  if(current AND "${record}" IS_NEWER_THAN "${source}")
    return()
  endif()
  message(STATUS "Embedding ${file} as ${name}")
  file(REMOVE "${record}")
  file(WRITE "${record}.tmp" "${made_from}")
  execute_process(
    COMMAND ${assembler} -x assembler-with-cpp -c "${source}" -o "${object}.tmp"
    WORKING_DIRECTORY "${dir}"
    OUTPUT_VARIABLE errors
    ERROR_VARIABLE errors
    RESULT_VARIABLE status)
  if(NOT status STREQUAL "0")
    _dolvenix_embed_fail("${part}" "${compiler}" "${status}" "${input}" "${errors}"
      "${object}.tmp;${object};${record}.tmp")
  endif()
  _dolvenix_embed_take_changed("${object}")
  file(RENAME "${record}.tmp" "${record}")
endfunction()

# With Make, the part's dependency file, <part>.d. A Makefile looks only at
# the stamp, and at a file that it read before as it was then. Each file of
# the step, in <dir>, is a prerequisite of the stamp under another name, a
# link to it in <records_dir>, so that one removed runs the step again; and
# <makefile>, the target's dependency makefile, waits for the stamp, so that
# a build of the target alone (`make <target>/fast`) runs the step before it
# looks at a text. A prerequisite without a rule of its own does nothing
# when it is current, and nothing is compiled again for it. <names> are the
# part's NAMEs, <texts> and <larges> those of its texts and LARGE objects.
function(_dolvenix_embed_write_make_depfile part dir records_dir makefile names texts larges)
  file(MAKE_DIRECTORY "${records_dir}")
  file(RELATIVE_PATH linked "${records_dir}" "${dir}")
  list(TRANSFORM names APPEND ".h" OUTPUT_VARIABLE headers)
  list(TRANSFORM texts APPEND ".c" OUTPUT_VARIABLE wrappers)
  list(TRANSFORM texts APPEND ".inc")
  list(TRANSFORM larges APPEND ".S" OUTPUT_VARIABLE sources)
  list(TRANSFORM larges APPEND ".o" OUTPUT_VARIABLE objects)
  set(prerequisites "")
  foreach(made IN LISTS headers wrappers texts sources objects)
    set(link "${records_dir}/${made}")
    if(NOT IS_SYMLINK "${link}")
      file(CREATE_LINK "${linked}/${made}" "${link}" RESULT failed SYMBOLIC)
    endif()
    if(IS_SYMLINK "${link}")
      _dolvenix_embed_escape_make_path("${link}" link)
      string(APPEND prerequisites " \\\n  ${link}")
    endif()
  endforeach()
  _dolvenix_embed_escape_make_path("${part}.done" stamp)
  _dolvenix_embed_escape_make_path("${makefile}" makefile)
  _dolvenix_embed_write_changed("${part}.d" "${stamp}:${prerequisites}\n${makefile}: ${stamp}\n")
endfunction()

# The step: PART, the part's list as the command line has it, TOOL and, with
# Make, MAKE, the target's dependency makefile as the command line has it.
function(_dolvenix_embed_step)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "PART;TOOL;MAKE" "")
  _dolvenix_embed_unescape_argument("${arg_PART}" part)
  # The step's start, which a file changed while it runs is newer than.
  file(TOUCH "${part}.start")
  _dolvenix_embed_read_part_list("${part}" dir tool_identity lines assembler assembler_line)
  _dolvenix_embed_records_dir("${part}" records_dir)
  set(names "")
  set(texts "")
  set(larges "")
  set(read "")
  foreach(line IN LISTS lines)
    _dolvenix_embed_read_part_line("${line}" call)
    if(call_name STREQUAL "")
      continue()
    endif()
    list(APPEND names "${call_name}")
    # A list of the files read: each a list field.
    _dolvenix_embed_escape_field("${call_input}" input_field)
    list(APPEND read "${input_field}")
    _dolvenix_embed_write_header("${dir}" "${call_name}" "${call_options}")
    if(NOT call_incbin STREQUAL "")
      list(APPEND larges "${call_name}")
      _dolvenix_embed_write_assembler_source("${dir}" "${call_name}" "${call_options}" "${call_incbin}")
      _dolvenix_embed_make_object("${dir}" "${call_name}" "${call_file}" "${call_input}" "${assembler}"
        "${assembler_line}" "${records_dir}" "${part}")
    else()
      list(APPEND texts "${call_name}")
      _dolvenix_embed_write_text_wrapper("${dir}" "${call_name}")
      _dolvenix_embed_make_text("${dir}" "${call_name}" "${call_file}" "${call_input}" "${arg_TOOL}"
        "${tool_identity}" "${records_dir}" "${part}")
    endif()
  endforeach()
  if(NOT "${arg_MAKE}" STREQUAL "")
    _dolvenix_embed_unescape_argument("${arg_MAKE}" makefile)
    _dolvenix_embed_write_make_depfile("${part}" "${dir}" "${records_dir}" "${makefile}" "${names}" "${texts}"
      "${larges}")
  endif()
  # The stamp is touched after everything the step wrote, and then each file
  # that was read is looked at again: one changed since the step began may
  # have been read before the change, and then there is no stamp, so that
  # the next build runs the step, which finds it newer than its record.
  file(TOUCH "${part}.done")
  foreach(input_field IN LISTS read)
    _dolvenix_embed_unescape_field("${input_field}" input)
    if("${input}" IS_NEWER_THAN "${part}.start")
      file(REMOVE "${part}.done")
      break()
    endif()
  endforeach()
  file(REMOVE "${part}.start")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  _dolvenix_embed_step(PART "${DOLVENIX_EMBED_PART}" TOOL "${DOLVENIX_EMBED_TOOL}" MAKE "${DOLVENIX_EMBED_MAKE}")
endif()
