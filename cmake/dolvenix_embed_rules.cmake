# The rules of the calls, made at the end of each calling directory, when
# every custom command that may make a file is known, and the manifest of
# each target, which the program dolvenix-embed (src/embed.cc) reads: where
# each file is, the names of the whole program, a step of dolvenix-embed for
# each batch of about a hundred calls, and the sets' rules
# (dolvenix_embed_set.cmake). Once every directory's end has run, at the
# end of the top-level directory, the manifests are written and what a call
# no longer makes is removed (dolvenix_embed_stale.cmake). In the order it
# runs.
include_guard(GLOBAL)

# A target's manifest, <its step's folder>/manifest (see
# _dolvenix_embed_step_dir), is the directory of its generated files, a
# line, then a record a line, one for each call, each field of | apart and
# escaped alike (_dolvenix_embed_escape_field):
#
#   batch|NUMBER|TOOL|ASSEMBLER...   (or batch|NUMBER|TOOL|--object-format|FORMAT)
#   file|NAME|OPTIONS|FILE|INPUT|ASSEMBLED
#   set|NAME|DIRECTORY|ARGUMENT...
#
# A batch record starts the calls of batch NUMBER, whose step dolvenix-embed
# runs with --batch NUMBER: TOOL is what the tool is, its path, or for a tool
# built in the tree the target and its directory, which a configuration of
# Ninja Multi-Config does not change, where the path it runs does; then,
# where the batch has LARGE calls, the command that assembles them, an
# argument a field, so that a new compiler or new flags make the step run
# again, under Make too; or, where the generator writes their objects
# itself, --object-format and the format of the C compiler's objects. A file
# record is a call of dolvenix_embed: NAME is the array's; OPTIONS the
# call's, a , between two (CONST, ALIGN,<n>, LARGE, TEXT); FILE the file as
# the call gave it, for the step's message; INPUT the file that the tool,
# the writer or the assembler reads; ASSEMBLED, for LARGE (or a file past
# 1 MiB at the configure, without TEXT) with an object format that the
# writer knows or an assembler only, 1, and empty otherwise. The step writes
# INPUT as the assembler's string itself. A set record is a call of
# dolvenix_embed_directory: its NAME, its folder and its arguments as
# dolvenix-directory takes them, which `dolvenix-embed set --manifest
# <manifest> --set NAME` runs with the options of the rule (its outputs, or
# the configure's --check). NAME and OPTIONS hold none of the
# characters escaped; no field holds a | of its own, a ; or a newline, so
# that the manifest is a list of its lines too. The manifest is written
# only where it differs, so that a configure that changes nothing changes no
# time stamp.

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

# A field: a text that is an item of a list, or a field of a record of the
# manifest, with its own ; and |, the [ ] and \ that a list reads, a line
# end (a set's pattern may have one, for a name that has), spelled out, and
# the % that spells them. A text with none of them, the class of
# DOLVENIX_EMBED_FIELD_CHARACTERS, is as it was, and its field is the text
# itself: a caller that makes a field of every call tests it first.
set_property(GLOBAL PROPERTY DOLVENIX_EMBED_FIELD_CHARACTERS "[][;%\\|\n]")

function(_dolvenix_embed_escape_field text out)
  get_property(characters GLOBAL PROPERTY DOLVENIX_EMBED_FIELD_CHARACTERS)
  if(text MATCHES "${characters}")
    string(REPLACE "%" "%25" text "${text}")
    string(REPLACE ";" "%3B" text "${text}")
    string(REPLACE "[" "%5B" text "${text}")
    string(REPLACE "]" "%5D" text "${text}")
    string(REPLACE "\\" "%5C" text "${text}")
    string(REPLACE "|" "%7C" text "${text}")
    string(REPLACE "\n" "%0A" text "${text}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(_dolvenix_embed_unescape_field field out)
  if(field MATCHES "%")
    string(REPLACE "%3B" ";" field "${field}")
    string(REPLACE "%5B" "[" field "${field}")
    string(REPLACE "%5D" "]" field "${field}")
    string(REPLACE "%5C" "\\" field "${field}")
    string(REPLACE "%7C" "|" field "${field}")
    string(REPLACE "%0A" "\n" field "${field}")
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

# The step's own files of a target, whose generated files are in
# <generated_dir> (<binary_dir>/dolvenix_embed/<target>): the build's, with
# its paths, beside CMake's, in a directory of the target, so that no other
# target is named as one of them (a target's name holds no /). It holds the
# target's manifest; for batch <number> of its calls, batch<number>.done,
# the step's stamp, .inputs, the stamp of the files it reads, .start, the
# mark of the step's start, and, with Make, its dependency file, .d; the
# list of what the generated directory holds, files; and the step's
# records, made/.
function(_dolvenix_embed_step_dir generated_dir out)
  string(REGEX REPLACE "/dolvenix_embed/([^/]*)$" "/CMakeFiles/dolvenix_embed/\\1" dir "${generated_dir}")
  set(${out} "${dir}" PARENT_SCOPE)
endfunction()

# The end of the directory's calls, deferred by the first of them, and by
# the first call after it (one deferred past it), counted so that the end
# of the build (_dolvenix_embed_build_end) comes after every directory's.
function(_dolvenix_embed_defer_end)
  get_property(deferred DIRECTORY PROPERTY DOLVENIX_EMBED_DEFERRED)
  if(NOT deferred)
    set_property(DIRECTORY PROPERTY DOLVENIX_EMBED_DEFERRED ON)
    cmake_language(DEFER CALL _dolvenix_embed_end)
    get_property(ends GLOBAL PROPERTY DOLVENIX_EMBED_ENDS_PENDING)
    math(EXPR ends "0${ends} + 1")
    set_property(GLOBAL PROPERTY DOLVENIX_EMBED_ENDS_PENDING "${ends}")
    _dolvenix_embed_schedule_build_end()
  endif()
endfunction()

# The rules of the directory's calls: the single files' first, so that the
# sets, which look for the files that the directory's custom commands make,
# find their targets' batches numbered.
function(_dolvenix_embed_end)
  _dolvenix_embed_take_pending_calls(calls sets)
  if(NOT "${calls}" STREQUAL "")
    _dolvenix_embed_call_fields("${calls}" names files kinds)
    _dolvenix_embed_file_rules("${names}" "${files}" "${kinds}")
  endif()
  if(NOT "${sets}" STREQUAL "")
    _dolvenix_embed_set_rules("${sets}")
  endif()
endfunction()

# The calls kept by the directory's calls, taken: of dolvenix_embed, its
# items <target>|<options>|<tool field>|<NAME>|<file field>, as <calls_out>;
# of dolvenix_embed_directory, the keys of the sets, as <sets_out>. The
# tools found are forgotten too, so that the first call after this end (one
# deferred past it) finds its tool and defers the end again.
function(_dolvenix_embed_take_pending_calls calls_out sets_out)
  foreach(property IN ITEMS CALLS SETS)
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
    # No item holds a ; of its own (it would be %3B). The paths are the two
    # directories and the names, and hold a character where one of them
    # does: those are looked at, a seventh of the text.
    string(REPLACE ";" "/" joined "${CMAKE_CURRENT_SOURCE_DIR};${CMAKE_CURRENT_BINARY_DIR};${files}")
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

# What the tool <tool> is, for the step's records, in the manifest, so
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

# Of the items of dolvenix_embed's calls, <calls>, all at once: their NAMEs,
# as <names_out>, their files, as <files_out>, and what each shares with the
# calls around it, <target>|<options>|<tool field>, as <kinds_out>.
function(_dolvenix_embed_call_fields calls names_out files_out kinds_out)
  # Each field but the file holds no | of its own; anchored at the start,
  # the expressions do not go back over the item.
  list(TRANSFORM calls REPLACE "^([^|]*[|][^|]*[|][^|]*)[|].*" "\\1" OUTPUT_VARIABLE kinds)
  list(TRANSFORM calls REPLACE "^[^|]*[|][^|]*[|][^|]*[|]([^|]*)[|].*" "\\1" OUTPUT_VARIABLE names)
  list(TRANSFORM calls REPLACE "^[^|]*[|][^|]*[|][^|]*[|][^|]*[|]" "" OUTPUT_VARIABLE files)
  set(${names_out} "${names}" PARENT_SCOPE)
  set(${files_out} "${files}" PARENT_SCOPE)
  set(${kinds_out} "${kinds}" PARENT_SCOPE)
endfunction()

# The rules of the directory's dolvenix_embed calls, <names>, <files> and
# <kinds> as _dolvenix_embed_call_fields gives them. The loop runs
# once for each call, so what it does it does in few commands: where the
# files are is found for all calls at once where their names are plain, and
# what depends on the target, tool and options is found where they change.
# The calls of a target and tool go into batches, one step each and one
# source of the target, which defines the arrays of all of them: a build
# compiles a file for about a hundred calls, and the generate step, which
# costs about a tenth of a millisecond for each source, lists one. A
# batch's step runs the tool on each of its files in turn, and a build runs
# batches side by side, so a file that is big already at the configure,
# and compiled from the text, gets a batch of its own.
function(_dolvenix_embed_file_rules names files kinds)
  set(batches "")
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
    # The calls from here on are of <kind>: its target, options and tool.
    # The calls of one target and one tool share batches, whatever their
    # options, and the calls of other targets between them.
    if(NOT kind STREQUAL current)
      set(current "${kind}")
      string(REGEX MATCH "^([^|]*)[|]([^|]*)[|](.*)$" matched "${kind}")
      set(target "${CMAKE_MATCH_1}")
      set(options "${CMAKE_MATCH_2}")
      _dolvenix_embed_unescape_field("${CMAKE_MATCH_3}" tool)
      list(FIND tools "${tool}" tool_index)
      if(tool_index EQUAL -1)
        list(LENGTH tools tool_index)
        list(APPEND tools "${tool}")
      endif()
      set(group "${target}_${tool_index}")
      # A group's first call starts its first batch: its weight is past
      # every cut.
      if(NOT DEFINED weight_of_${group})
        set(weight_of_${group} 1048576)
      endif()
      string(REGEX MATCH "(^|,)LARGE(,|$)" large "${options}")
      string(REGEX MATCH "(^|,)TEXT(,|$)" text "${options}")
    endif()
    get_property(owner GLOBAL PROPERTY DOLVENIX_EMBED_SYMBOL_${name})
    get_property(owner_size GLOBAL PROPERTY DOLVENIX_EMBED_SYMBOL_${name}_size)
    if("${owner}${owner_size}" STREQUAL "")
      set_property(GLOBAL PROPERTY DOLVENIX_EMBED_SYMBOL_${name} array "${target}" "${input_field}")
      set_property(GLOBAL PROPERTY DOLVENIX_EMBED_SYMBOL_${name}_size size "${target}" "${input_field}")
    else()
      _dolvenix_embed_claim_names(dolvenix_embed "${target}" "${name}" "${input}" "${input_field}")
    endif()
    set(assembled_field "")
    if(large)
      _dolvenix_embed_large_assembled("${target}" "${file}" "${input}" assembled_field)
      set(bytes 0)
    elseif(EXISTS "${input}" AND NOT IS_DIRECTORY "${input}")
      # Past 1 MiB the text costs the compiler seconds and hundreds of MB,
      # more than most sources of a program: the assembler reads the file
      # as for LARGE, where there is one and the call has no TEXT. The
      # configure decides: a file that grows past it later stays a text.
      file(SIZE "${input}" bytes)
      if(bytes GREATER 1048576)
        set(path TEXT)
        if(NOT text)
          _dolvenix_embed_object_path("${target}" path format)
        endif()
        if(NOT path STREQUAL "TEXT")
          _dolvenix_embed_large_assembled("${target}" "${file}" "${input}" assembled_field)
          _dolvenix_embed_count_assembled("${target}" "${file}" "${bytes}")
          set(bytes 0)
        else()
          set(why "TEXT")
          if(NOT text)
            set(why "${CMAKE_C_COMPILER_ID}")
          endif()
          _dolvenix_embed_note_size("${file}" "${bytes}" "${why}")
          _dolvenix_embed_new_batch("${target}" number)
          set(tool_of_${target}.${number} "${tool}")
          list(APPEND batches "${target}.${number}")
          set_property(DIRECTORY APPEND PROPERTY DOLVENIX_EMBED_RECORDS_${target}.${number}
            "file|${name}|${options}|${file_field}|${input_field}|")
          continue()
        endif()
      endif()
    else()
      # Not there yet: a file that a custom command makes.
      set(bytes 0)
    endif()
    # A call starts a new batch where its NAME's MD5 begins with 00 or 01
    # (about one call in 128) and the batch's weight (the bytes of its
    # texts' files, and 256 for each call) is 8 KiB or more, or where the
    # weight is past 256 KiB and the MD5 begins with 0 to 7, or past 1 MiB.
    # So where a batch ends depends on the calls around it, not on a count
    # from the first: a call added or removed changes its own batch's
    # source, and seldom the next one, and a build compiles again only the
    # sources that changed. A one-file change compiles at most about 1 MiB
    # of text.
    string(MD5 hash "${name}")
    if(weight_of_${group} GREATER_EQUAL 262144 OR hash STRLESS "02")
      if(hash STRLESS "8" AND weight_of_${group} GREATER_EQUAL 8192
          OR weight_of_${group} GREATER_EQUAL 1048576)
        _dolvenix_embed_new_batch("${target}" number)
        set(batch_of_${group} "${target}.${number}")
        set(tool_of_${target}.${number} "${tool}")
        list(APPEND batches "${target}.${number}")
        set(weight_of_${group} 0)
      endif()
    endif()
    math(EXPR weight_of_${group} "${weight_of_${group}} + ${bytes} + 256")
    # The records grow in a property of the directory, in place, where a
    # variable's list would be copied at each call.
    set_property(DIRECTORY APPEND PROPERTY DOLVENIX_EMBED_RECORDS_${batch_of_${group}}
      "file|${name}|${options}|${file_field}|${input_field}|${assembled_field}")
  endforeach()
  foreach(batch IN LISTS batches)
    get_property(records DIRECTORY PROPERTY DOLVENIX_EMBED_RECORDS_${batch})
    set_property(DIRECTORY PROPERTY DOLVENIX_EMBED_RECORDS_${batch} "")
    string(REGEX MATCH "^(.*)[.]([0-9]+)$" matched "${batch}")
    if(NOT "${records}" STREQUAL "")
      _dolvenix_embed_add_batch("${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}" "${tool_of_${batch}}" "${records}")
    endif()
  endforeach()
endfunction()

# The number of a new batch of <target>'s calls, on from its last (a
# directory whose end comes twice numbers on from the batches of the
# first), as <out>. The target's headers include the header that it copies.
function(_dolvenix_embed_new_batch target out)
  get_property(number TARGET "${target}" PROPERTY DOLVENIX_EMBED_BATCHES)
  if("${number}" STREQUAL "")
    set(number 0)
  endif()
  get_target_property(dir "${target}" DOLVENIX_EMBED_DIR)
  _dolvenix_embed_copy_header("${target}" "${dir}" dolvenix_embed.h copied)
  math(EXPR next "${number} + 1")
  set_property(TARGET "${target}" PROPERTY DOLVENIX_EMBED_BATCHES "${next}")
  set(${out} "${number}" PARENT_SCOPE)
endfunction()

# Of a batch's file <records>, all at once: the NAMEs, as <names_out>; the
# NAMEs of the records whose array the tool's text makes (ASSEMBLED empty), as
# <text_names_out>, and their INPUT fields, as <text_inputs_out>; and the
# NAMEs and INPUT fields of the LARGE records, whose object the step
# assembles, as <large_names_out> and <large_inputs_out>.
function(_dolvenix_embed_batch_names records names_out text_names_out text_inputs_out
    large_names_out large_inputs_out)
  set(name "^file[|]([^|]*)[|].*$")
  set(input "^file[|][^|]*[|][^|]*[|][^|]*[|]([^|]*)[|].*$")
  list(TRANSFORM records REPLACE "${name}" "\\1" OUTPUT_VARIABLE names)
  set(large_names "")
  set(large_inputs "")
  # Most batches have no LARGE record, whose ASSEMBLED field, the last, is
  # not empty: then every record is a text's.
  if("${records};" MATCHES "[^|];")
    set(large "${records}")
    list(FILTER records INCLUDE REGEX "[|]$")
    list(FILTER large EXCLUDE REGEX "[|]$")
    list(TRANSFORM records REPLACE "${name}" "\\1" OUTPUT_VARIABLE text_names)
    list(TRANSFORM large REPLACE "${name}" "\\1" OUTPUT_VARIABLE large_names)
    list(TRANSFORM large REPLACE "${input}" "\\1" OUTPUT_VARIABLE large_inputs)
  else()
    set(text_names "${names}")
  endif()
  list(TRANSFORM records REPLACE "${input}" "\\1" OUTPUT_VARIABLE text_inputs)
  foreach(list IN ITEMS names text_names text_inputs large_names large_inputs)
    set(${${list}_out} "${${list}}" PARENT_SCOPE)
  endforeach()
endfunction()

# The target's <manifest> as an argument of a rule's command, which
# dolvenix-embed unescapes, as <argument_out>, and as a DEPENDS entry, as
# <dependency_out>.
function(_dolvenix_embed_manifest_argument manifest argument_out dependency_out)
  _dolvenix_embed_escape_argument("${manifest}" argument)
  set(dependency "${manifest}")
  # A build directory that the literal or the escaping would change.
  if(manifest MATCHES "[$>,;%]")
    _dolvenix_embed_escape_genex("${argument}" argument)
    _dolvenix_embed_escape_genex("${manifest}" dependency DEPENDS)
  endif()
  set(${argument_out} "${argument}" PARENT_SCOPE)
  set(${dependency_out} "${dependency}" PARENT_SCOPE)
endfunction()

# The rules of batch <number> of <target>'s calls, whose file <records> are
# its records of the manifest: the step of dolvenix-embed that writes their
# headers, the batch's source, the text of <tool> for each and assembles
# their LARGE objects, whose stamp the source waits for. The batch's record
# and its calls' go to the target's manifest, which the end of the build
# writes.
function(_dolvenix_embed_add_batch target number tool records)
  get_target_property(dir "${target}" DOLVENIX_EMBED_DIR)
  _dolvenix_embed_step_dir("${dir}" step_dir)
  set(manifest "${step_dir}/manifest")
  set(list_file "${step_dir}/batch${number}")
  _dolvenix_embed_tool_identity("${tool}" tool_identity)
  # The files the step writes, each NAME's header, the text of each that is
  # not LARGE and the batch's source, which defines their arrays, named
  # after the first of them (a NAME is one array of the whole program, so
  # no other source has its name), and the assembler source and object of
  # each that is.
  _dolvenix_embed_batch_names("${records}" names text_names text_input_fields large_names
    large_input_fields)
  _dolvenix_embed_escape_field("${tool_identity}" batch_record)
  set(batch_record "batch|${number}|${batch_record}")
  # The step writes the LARGE objects itself where the format is known,
  # and has them assembled otherwise.
  set(format "")
  if(large_names)
    _dolvenix_embed_object_format(format)
  endif()
  if(large_names AND format)
    string(APPEND batch_record "|--object-format|${format}")
  elseif(large_names)
    _dolvenix_embed_assembler_command(assembler)
    foreach(argument IN LISTS assembler)
      _dolvenix_embed_escape_field("${argument}" argument)
      string(APPEND batch_record "|${argument}")
    endforeach()
  endif()
  list(JOIN records "\n" records)
  set_property(TARGET "${target}" APPEND_STRING PROPERTY DOLVENIX_EMBED_MANIFEST "${batch_record}\n${records}\n")
  _dolvenix_embed_escape_list_item("${dir}" listed_dir)
  list(TRANSFORM names PREPEND "${listed_dir}/" OUTPUT_VARIABLE headers)
  list(TRANSFORM text_names PREPEND "${listed_dir}/" OUTPUT_VARIABLE text_stems)
  list(TRANSFORM large_names PREPEND "${listed_dir}/" OUTPUT_VARIABLE large_stems)
  list(TRANSFORM headers APPEND ".h")
  set(unit "")
  set(listed_unit "")
  if(text_names)
    list(GET text_names 0 first)
    set(unit "${listed_dir}/${first}.c")
    set(listed_unit "${first}.c\n")
  endif()
  list(TRANSFORM text_stems APPEND ".inc" OUTPUT_VARIABLE texts)
  set(sources "")
  if(NOT format)
    list(TRANSFORM large_stems APPEND ".S" OUTPUT_VARIABLE sources)
  endif()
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
  list(TRANSFORM text_names APPEND ".inc\n" OUTPUT_VARIABLE listed_texts)
  set(listed_sources "")
  if(NOT format)
    list(TRANSFORM large_names APPEND ".S\n" OUTPUT_VARIABLE listed_sources)
  endif()
  list(TRANSFORM large_names APPEND ".o\n" OUTPUT_VARIABLE listed_objects)
  string(REPLACE ";" "" listed
    "${listed_headers}${listed_unit}${listed_sources}${listed_objects}${listed_texts}")
  set_property(TARGET "${target}" APPEND_STRING PROPERTY DOLVENIX_EMBED_FILES "${listed}")
  _dolvenix_embed_manifest_argument("${manifest}" manifest_argument manifest_dependency)
  # With Make, the step's dependency file (see write_make_depfile in
  # src/embed.cc) and the makefile of the target's dependencies, which its
  # build file includes: a rule for it is followed before anything else is
  # looked at. With Ninja, the texts are the stamp's dependencies in the
  # step's dependency file (see write_texts_depfile), not its outputs:
  # each output costs the generate step about as much as a source.
  set(make "")
  set(make_argument "")
  # The depfile is named from the binary directory, as a rule's DEPFILE
  # takes it, which no escaping changes; CMake writes the path of its own
  # copy in the build's top directory unescaped into the build file, which
  # a $ there would break: the texts are outputs then.
  set(texts_made ${texts})
  if(CMAKE_GENERATOR MATCHES "Ninja" AND texts AND NOT CMAKE_BINARY_DIR MATCHES "[$]")
    file(RELATIVE_PATH depfile "${CMAKE_CURRENT_BINARY_DIR}" "${list_file}.d")
    set(make DEPFILE "${depfile}")
    set(make_argument --texts-depfile)
    set(texts_made "")
  elseif(CMAKE_GENERATOR MATCHES "Makefiles")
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
  # target's manifest and nothing of this module: a change of the checks or of the
  # reserved names runs no step again. The text of the package's own tool
  # is made by the generator, from the code the tool is built from; another
  # tool (DOLVENIX_EXECUTABLE) is run. $<TARGET_FILE> in COMMAND orders the
  # build of an in-tree tool and generator first; in DEPENDS it makes a
  # rebuilt or reinstalled one run again. The files are plain dependencies: the build tools follow
  # them under any name that passed the checks, and one that a custom
  # command makes is made first. They are the dependencies of a stamp of
  # their own, which the step depends on: a missing file stops the build
  # with the build tool's message, which names it and that stamp, the
  # batch's (Ninja, which reaches the step through the header that a source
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
  _dolvenix_embed_generator(dolvenix_embed generator generator_file)
  set(own_tool "")
  if(tool STREQUAL "$<TARGET_FILE:dolvenix::dolvenix>")
    set(own_tool --own-tool)
  endif()
  add_custom_command(
    OUTPUT "${stamp}"
    BYPRODUCTS ${headers} ${unit} ${texts_made} ${sources} ${objects}
    ${make}
    COMMAND "${generator}" --manifest "${manifest_argument}" --batch ${number} --tool "${tool}" ${own_tool}
      ${make_argument}
    COMMENT "Writing the embedded arrays of ${target}, batch ${number}"
    VERBATIM
    DEPENDS "${manifest_dependency}" "${generator}" "${tool}" "${inputs_stamp}")
  # The batch's source is the target's, and the stamp, which brings the
  # step into the target (a property of the source would cost the generate
  # step more). The headers and texts are not sources, which the compiler
  # finds: the generate step costs about a tenth of a millisecond for each
  # source listed.
  target_sources("${target}" PRIVATE ${unit} "${stamp}")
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

# The manifest of <target> as the end of the build writes it, <path_out>
# and <text_out>: the directory of its generated files, then its records.
function(_dolvenix_embed_manifest_text target path_out text_out)
  get_target_property(dir "${target}" DOLVENIX_EMBED_DIR)
  get_property(records TARGET "${target}" PROPERTY DOLVENIX_EMBED_MANIFEST)
  _dolvenix_embed_step_dir("${dir}" step_dir)
  _dolvenix_embed_escape_field("${dir}" dir_field)
  set(${path_out} "${step_dir}/manifest" PARENT_SCOPE)
  set(${text_out} "${dir_field}\n${records}" PARENT_SCOPE)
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

# The end of the build's calls, once at the end of the top-level directory:
# scheduled from where the package is found on, so that a build whose calls
# are all gone loses their files too, and again after a call that comes
# after it.
function(_dolvenix_embed_schedule_build_end)
  get_property(scheduled GLOBAL PROPERTY DOLVENIX_EMBED_BUILD_END)
  if(NOT scheduled)
    set_property(GLOBAL PROPERTY DOLVENIX_EMBED_BUILD_END ON)
    cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL _dolvenix_embed_build_end)
  endif()
endfunction()

# Once every call is known: after every directory's end
# (DOLVENIX_EMBED_ENDS_PENDING counts those still to come), and after a
# call of its own deferred past the top-level end, whose end runs first.
# Each target's manifest is written, where it differs, its linker language
# chosen, and the stale files of the whole build removed.
function(_dolvenix_embed_build_end)
  get_property(ends GLOBAL PROPERTY DOLVENIX_EMBED_ENDS_PENDING)
  if(ends GREATER 0)
    cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL _dolvenix_embed_build_end)
    return()
  endif()
  set_property(GLOBAL PROPERTY DOLVENIX_EMBED_BUILD_END "")
  get_property(targets GLOBAL PROPERTY DOLVENIX_EMBED_TARGETS)
  foreach(target IN LISTS targets)
    _dolvenix_embed_manifest_text("${target}" manifest text)
    _dolvenix_embed_write_changed("${manifest}" "${text}")
    _dolvenix_embed_choose_linker_language("${target}")
  endforeach()
  _dolvenix_embed_stale_pass("${targets}")
  _dolvenix_embed_report_assembled()
  _dolvenix_embed_report_paths()
endfunction()
