# What the configure of dolvenix_embed writes and its build step,
# dolvenix-embed (src/embed.cc), reads: where a part's list is, how a call is
# a line of it, and each escaping of a text for the reader it goes to. The
# step undoes the escapings of a field, of its arguments and of the
# #assembler line as they are written here, each in one pass.
include_guard(GLOBAL)

# <path> with <content>, written only where it differs, so that a configure
# or a step that changes nothing changes no time stamp, and nothing that
# depends on the file is made again.
function(_dolvenix_embed_write_changed path content)
  set(old "")
  if(EXISTS "${path}")
    file(READ "${path}" old)
  endif()
  if(NOT old STREQUAL content)
    file(WRITE "${path}" "${content}")
  endif()
endfunction()

# A list field: a text that is an item of a list, or a field of a part's
# line, with its own ; and the [ ] and \ that a list reads spelled out, and
# the % that spells them. A text with none of them, the class of
# DOLVENIX_EMBED_FIELD_CHARACTERS, is as it was, and its field is the text
# itself: a caller that makes a field of every call tests it first.
set_property(GLOBAL PROPERTY DOLVENIX_EMBED_FIELD_CHARACTERS "[][;%\\]")

function(_dolvenix_embed_escape_field text out)
  get_property(characters GLOBAL PROPERTY DOLVENIX_EMBED_FIELD_CHARACTERS)
  if(text MATCHES "${characters}")
    string(REPLACE "%" "%25" text "${text}")
    string(REPLACE ";" "%3B" text "${text}")
    string(REPLACE "[" "%5B" text "${text}")
    string(REPLACE "]" "%5D" text "${text}")
    string(REPLACE "\\" "%5C" text "${text}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(_dolvenix_embed_unescape_field field out)
  if(field MATCHES "%")
    string(REPLACE "%3B" ";" field "${field}")
    string(REPLACE "%5B" "[" field "${field}")
    string(REPLACE "%5D" "]" field "${field}")
    string(REPLACE "%5C" "\\" field "${field}")
    string(REPLACE "%25" "%" field "${field}")
  endif()
  set(${out} "${field}" PARENT_SCOPE)
endfunction()

# A command-line argument of the step, which dolvenix-embed unescapes: CMake
# leaves $(...) in a command to Make as a variable, and splits lists at ;.
function(_dolvenix_embed_escape_argument text out)
  string(REPLACE "%" "%25" text "${text}")
  string(REPLACE "$" "%24" text "${text}")
  string(REPLACE ";" "%3B" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Whether <text> is the same as a list field, as an argument of the step and
# as a literal of a generator expression, so that none of the escapings need
# run: the characters that one of the three changes.
function(_dolvenix_embed_needs_no_escaping text out)
  if(text MATCHES "[][;%\\$>,]")
    set(${out} OFF PARENT_SCOPE)
  else()
    set(${out} ON PARENT_SCOPE)
  endif()
endfunction()

# An item of a list given to a command, such as DEPENDS or OBJECT_DEPENDS:
# its own ; escaped. The command reads it back.
function(_dolvenix_embed_escape_list_item text out)
  string(REPLACE ";" "\\;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# <text> made literal for a generator expression: `$<`, `>`, `,` and `;`
# are spelled as expressions that give them, which the generate step reads
# back. A DEPENDS entry is a list item as well, where `;` is escaped instead.
function(_dolvenix_embed_escape_genex text out)
  string(ASCII 1 mark)
  string(REPLACE "$<" "${mark}" text "${text}")
  string(REPLACE ">" "$<ANGLE-R>" text "${text}")
  string(REPLACE "," "$<COMMA>" text "${text}")
  if(ARGV2 STREQUAL "DEPENDS")
    string(REPLACE ";" "\\;" text "${text}")
  else()
    string(REPLACE ";" "$<SEMICOLON>" text "${text}")
  endif()
  string(REPLACE "${mark}" "$<1:$><" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# <path> as a Makefile's dependency file holds it, which Make reads back.
function(_dolvenix_embed_escape_make_path path out)
  string(REPLACE "$" "$$" path "${path}")
  string(REGEX REPLACE "([# ])" "\\\\\\1" path "${path}")
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

# The command that assembles a part's LARGE objects, as the #assembler line
# of its list holds it: each argument a list field, with its | and blank
# spelled out, and a blank between two.
function(_dolvenix_embed_escape_command command out)
  set(line "")
  foreach(argument IN LISTS command)
    _dolvenix_embed_escape_field("${argument}" argument)
    string(REPLACE "|" "%7C" argument "${argument}")
    string(REPLACE " " "%20" argument "${argument}")
    list(APPEND line "${argument}")
  endforeach()
  list(JOIN line " " line)
  set(${out} "${line}" PARENT_SCOPE)
endfunction()

# The step's own files of a target, whose generated files are in
# <generated_dir> (<binary_dir>/dolvenix_embed/<target>): the build's, with
# its paths, beside CMake's, in a directory of the target, so that no other
# target is named as one of them (a target's name holds no /). It holds the
# list of part <number> of the target's calls, part<number>, with its stamp
# (.done), the stamp of the files it reads (.inputs), the mark of the step's
# start (.start) and, with Make, its dependency file (.d); the list of what
# the generated directory holds, files; and the step's records, made/.
function(_dolvenix_embed_step_dir generated_dir out)
  string(REGEX REPLACE "/dolvenix_embed/([^/]*)$" "/CMakeFiles/dolvenix_embed/\\1" dir "${generated_dir}")
  set(${out} "${dir}" PARENT_SCOPE)
endfunction()

function(_dolvenix_embed_part_list_path step_dir number out)
  set(${out} "${step_dir}/part${number}" PARENT_SCOPE)
endfunction()

# A part's list is the directory of the generated files, a line; what the
# tool is, a line: its path, or for a tool built in the tree the target and
# its directory, which a configuration of Ninja Multi-Config does not
# change, where the path it runs does; then a line for each call:
#
#   NAME|OPTIONS|FILE|INPUT|ASSEMBLED
#
# NAME is the array's; OPTIONS the call's, a , between two (CONST, ALIGN,<n>,
# LARGE, TEXT); FILE the file as the call gave it, for the step's message;
# INPUT the file that the tool or the assembler reads; ASSEMBLED, for LARGE
# (or a file past 1 MiB at the configure, without TEXT) with an assembler
# only, 1, and empty otherwise, so that a line of a text ends with |. The
# step writes INPUT as the assembler's string itself. FILE and INPUT are list fields,
# and NAME and OPTIONS hold none of | ; [ ] \ %: so no line holds a | of a
# field, a ; or a newline, and a part is a list of its lines. Where the part
# has LARGE lines, a last line, `#assembler <command>`, is the command that
# assembles them (_dolvenix_embed_escape_command), so that a new compiler or
# new flags make the step run again, under Make too.

# The line of a call in part <part> of the directory's calls, the fields as
# _dolvenix_embed_escape_field gives them. (The loop of
# _dolvenix_embed_directory_end writes it in place for most calls.)
function(_dolvenix_embed_append_part_line part name options file_field input_field assembled_field)
  set_property(DIRECTORY APPEND PROPERTY DOLVENIX_EMBED_LINES_${part}
    "${name}|${options}|${file_field}|${input_field}|${assembled_field}")
endfunction()

# The lines of part <part>, taken: the next end of the directory starts
# without them.
function(_dolvenix_embed_take_part_lines part out)
  get_property(lines DIRECTORY PROPERTY DOLVENIX_EMBED_LINES_${part})
  set_property(DIRECTORY PROPERTY DOLVENIX_EMBED_LINES_${part} "")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# The list <path> of <dir>, the generated files' directory, <tool>, what the
# tool is, <lines>, and <assembler>, the command of the LARGE lines or empty.
function(_dolvenix_embed_write_part_list path dir tool lines assembler)
  _dolvenix_embed_escape_field("${dir}" dir_field)
  _dolvenix_embed_escape_field("${tool}" tool_field)
  list(JOIN lines "\n" content)
  if(NOT assembler STREQUAL "")
    _dolvenix_embed_escape_command("${assembler}" command)
    string(APPEND content "\n#assembler ${command}")
  endif()
  _dolvenix_embed_write_changed("${path}" "${dir_field}\n${tool_field}\n${content}")
endfunction()

# Of a part's <lines>, all at once: the NAMEs, as <names_out>; the NAMEs of
# the lines whose array the tool's text makes (ASSEMBLED empty), as
# <text_names_out>, and their INPUT fields, as <text_inputs_out>; and the
# NAMEs and INPUT fields of the LARGE lines, whose object the step
# assembles, as <large_names_out> and <large_inputs_out>.
function(_dolvenix_embed_part_line_names lines names_out text_names_out text_inputs_out
    large_names_out large_inputs_out)
  list(TRANSFORM lines REPLACE "[|].*" "" OUTPUT_VARIABLE names)
  set(large "${lines}")
  list(FILTER lines INCLUDE REGEX "[|]$")
  list(FILTER large EXCLUDE REGEX "[|]$")
  set(input "^[^|]*[|][^|]*[|][^|]*[|]([^|]*)[|].*$")
  list(TRANSFORM lines REPLACE "[|].*" "" OUTPUT_VARIABLE text_names)
  list(TRANSFORM lines REPLACE "${input}" "\\1" OUTPUT_VARIABLE text_inputs)
  list(TRANSFORM large REPLACE "[|].*" "" OUTPUT_VARIABLE large_names)
  list(TRANSFORM large REPLACE "${input}" "\\1" OUTPUT_VARIABLE large_inputs)
  foreach(list IN ITEMS names text_names text_inputs large_names large_inputs)
    set(${${list}_out} "${${list}}" PARENT_SCOPE)
  endforeach()
endfunction()
