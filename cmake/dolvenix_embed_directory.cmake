# dolvenix_embed_directory(<target> <directory> NAME <set>
#     [FILES <pattern>...] [EXCLUDE <pattern>...] [PREFIX <prefix>]
#     [CONST] [ALIGN <bytes>] [FOLLOW_OUTSIDE_LINKS])
#
# Compiles the files below <directory> that the patterns take into <target>
# as one set, declared in "<set>.h": `const struct dolvenix_file <set>[]`,
# sorted by path, its count `<set>_count` and `<set>_find`, a binary search
# by path (see dolvenix_directory.h). The files are found at every build by
# dolvenix-directory, which writes the set's table and assembler source only
# where they differ, so that a file added, removed, renamed or changed is in
# the next build without a configure, and a build that changes nothing makes
# nothing. The bytes reach the object through the assembler's .incbin, which
# the C compiler driver assembles at build time, outside any compiler
# launcher or link-time optimization: a launcher that compiles elsewhere
# never sees the files. Where the compiler has no GNU-compatible assembler,
# the configure warns and the set is compiled from dolvenix's text.
#
# <set> follows the rules of dolvenix_embed's NAME; <set>, <set>_count and
# <set>_find are external names of the whole program. The target and the
# names are checked by the call, with dolvenix_embed's functions; the rules
# are made at the end of the calling directory, when every custom command
# that may make a file of the set is known.

if(NOT CMAKE_SCRIPT_MODE_FILE)
  set(DOLVENIX_DIRECTORY_EXECUTABLE "" CACHE FILEPATH
    "dolvenix-directory for dolvenix_embed_directory to run; empty: the dolvenix::directory target")
endif()

# A program of the package that runs on the build machine at every build:
# the scanner (dolvenix-directory, for dolvenix_embed_directory) or the
# generator (dolvenix-embed, for dolvenix_embed's build step), found as the
# tool is found for dolvenix_embed. <command> is the call whose message a
# failure gives, <target> the program's target in dolvenix::, <program> its
# file's name, <variable> the cache variable that names one. <out> is the
# command's word, <file_out> the program where it is one already (not a
# target of this build), for the configure's own look.
function(_dolvenix_embed_package_program command target program variable out file_out)
  set(file "")
  if(${variable})
    set(file "${${variable}}")
  elseif(TARGET dolvenix::${target})
    get_target_property(runs_on dolvenix::${target} DOLVENIX_RUNS_ON)
    set(build_machine "${CMAKE_HOST_SYSTEM_NAME}-${CMAKE_HOST_SYSTEM_PROCESSOR}")
    get_target_property(imported dolvenix::${target} IMPORTED)
    if(runs_on STREQUAL build_machine)
      if(imported)
        get_target_property(file dolvenix::${target} LOCATION)
      else()
        set(${out} "$<TARGET_FILE:dolvenix::${target}>" PARENT_SCOPE)
        set(${file_out} "" PARENT_SCOPE)
        return()
      endif()
    elseif(DOLVENIX_EXECUTABLE)
      # A cross build's native dolvenix has the package's programs beside it.
      get_filename_component(beside "${DOLVENIX_EXECUTABLE}" DIRECTORY)
      set(file "${beside}/${program}${CMAKE_HOST_EXECUTABLE_SUFFIX}")
    else()
      message(FATAL_ERROR "${command}: dolvenix::${target} is built for ${runs_on} and "
        "cannot run on this ${build_machine} build machine: set ${variable} to a "
        "${program} built for it")
    endif()
  else()
    message(FATAL_ERROR "${command}: no ${program}: call find_package(dolvenix), "
      "bring dolvenix into the build, or set ${variable}")
  endif()
  if(NOT EXISTS "${file}" OR IS_DIRECTORY "${file}")
    message(FATAL_ERROR "${command}: '${file}' is not a program: set "
      "${variable} to a ${program} for this build machine")
  endif()
  set(${out} "${file}" PARENT_SCOPE)
  set(${file_out} "${file}" PARENT_SCOPE)
endfunction()

# The files that custom commands of this directory make, as its targets'
# sources name them: dolvenix_embed finds a made file by its GENERATED
# property, and a set, which names no file, looks for them among the
# sources that the calling directory's targets list (CMake keeps no list of
# a directory's OUTPUTs), once for all the sets of the directory's end. The
# files of dolvenix_embed and of the sets are left out: a set of the binary
# directory itself would wait for its own, and a directory of many calls
# has a wrapper of each among its sources.
function(_dolvenix_embed_directory_made_files out)
  set(made "")
  string(REGEX REPLACE "([][+.*?()^$|\\])" "\\\\\\1" binary_dir "${CMAKE_CURRENT_BINARY_DIR}")
  get_property(targets DIRECTORY PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(sources "${target}" SOURCES)
    list(FILTER sources EXCLUDE REGEX "[$]<|^${binary_dir}/(CMakeFiles/)?dolvenix_embed/|-NOTFOUND$")
    # Each source as the target names it, which CMake finds as the target
    # does: a path made up for a relative name would be a new source of
    # that path, which the target would take for its own.
    foreach(source IN LISTS sources)
      get_source_file_property(generated "${source}" GENERATED)
      if(generated)
        get_source_file_property(path "${source}" LOCATION)
        list(APPEND made "${path}")
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES made)
  set(${out} "${made}" PARENT_SCOPE)
endfunction()

# The stem of the files of the set <set> that are the build's own, the
# record and the assembler's sources and objects, for a target whose
# directory of generated files is <dir>: in the folder of its step (see
# _dolvenix_embed_step_dir), one for each target, under set.<set>, which no
# file of the step is named (part<n>..., files, made/) and no other set's
# is, as a NAME holds no ".".
function(_dolvenix_embed_directory_own dir set out)
  _dolvenix_embed_step_dir("${dir}" step_dir)
  set(${out} "${step_dir}/set.${set}" PARENT_SCOPE)
endfunction()

# Nothing of a set that is no longer embedded stays where a source could
# still include it or a build could link it: the build keeps a list of its
# sets, and once every directory's end has run (at dolvenix_embed's stale
# pass), the files of each set that left the list are removed, but those
# that a set of the list makes too (the targets' dolvenix_directory.h).
function(_dolvenix_embed_directory_stale)
  set(list_file "${CMAKE_BINARY_DIR}/CMakeFiles/dolvenix_embed.sets")
  get_property(sets GLOBAL PROPERTY DOLVENIX_EMBED_DIRECTORY_SETS)
  get_property(old_lists GLOBAL PROPERTY DOLVENIX_EMBED_DIRECTORY_OLD_LISTS)
  set(previous "")
  foreach(listed IN LISTS old_lists list_file)
    if(EXISTS "${listed}")
      file(STRINGS "${listed}" items)
      list(APPEND previous ${items})
    endif()
  endforeach()
  # Each item is <target>|<set>|<its files, by ! apart>: target names and
  # the build's paths hold neither | nor ! here, nor a ;.
  set(stale "")
  foreach(item IN LISTS previous)
    if(NOT item IN_LIST sets AND item MATCHES "^[^|]*[|][^|]*[|](.*)$")
      string(REPLACE "!" ";" files "${CMAKE_MATCH_1}")
      list(APPEND stale ${files})
    endif()
  endforeach()
  if(stale)
    foreach(item IN LISTS sets)
      string(REGEX REPLACE "^[^|]*[|][^|]*[|]" "" files "${item}")
      string(REPLACE "!" ";" files "${files}")
      list(REMOVE_ITEM stale ${files})
    endforeach()
    # A set that moved to another target may keep all its files.
    if(stale)
      file(REMOVE ${stale})
    endif()
  endif()
  list(JOIN sets "\n" content)
  _dolvenix_embed_write_changed("${list_file}" "${content}\n")
  if(old_lists)
    file(REMOVE ${old_lists})
  endif()
endfunction()

# The names that the rules of the set <set> of <target> make up, in one
# place (the set's files are named by _dolvenix_embed_directory_own):
# <key_out>, of its call's properties, and <scan_out>, of the target that
# scans it. A NAME holds no ".": the last one parts the target from the
# set, so that no two (target, set) make one name.
function(_dolvenix_embed_directory_names target set key_out scan_out)
  set(${key_out} "${target}.${set}" PARENT_SCOPE)
  set(${scan_out} "dolvenix_embed_${target}.${set}" PARENT_SCOPE)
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

# The set's three names in the whole program, <set>, <set>_count and
# <set>_find, each recorded as the set's, with what it is of the set, the
# set's call and its contents: the folder and the scanner's arguments. Two
# calls that give one set the same contents may share its names: each
# target's table is then the same, whichever of them a link binds to, and
# two of them in one link are a duplicate that the linker names (as for one
# file under one NAME in two targets). Any other: refused, naming both
# calls.
function(_dolvenix_embed_directory_check_program_names target set place contents)
  string(SHA256 contents "${contents}")
  _dolvenix_embed_escape_field("${place}" place_field)
  foreach(what IN ITEMS table count look-up)
    if(what STREQUAL "table")
      set(symbol "${set}")
    elseif(what STREQUAL "count")
      set(symbol "${set}_count")
    else()
      set(symbol "${set}_find")
    endif()
    get_property(owner GLOBAL PROPERTY DOLVENIX_EMBED_SYMBOL_${symbol})
    if("${owner}" STREQUAL "")
      set_property(GLOBAL PROPERTY DOLVENIX_EMBED_SYMBOL_${symbol} set "${target}" "${place_field}"
        "${set}" "${contents}" "${what}")
      continue()
    endif()
    list(GET owner 0 owner_role)
    list(GET owner 1 owner_target)
    list(GET owner 2 owner_input)
    _dolvenix_embed_unescape_field("${owner_input}" owner_input)
    if(owner_role STREQUAL "set")
      list(GET owner 3 owner_set)
      list(GET owner 4 owner_contents)
      if(owner_set STREQUAL set AND owner_contents STREQUAL contents)
        continue()
      endif()
      _dolvenix_embed_set_owner_words("${owner}" already)
      if(owner_set STREQUAL set)
        string(APPEND already ", from other files or options")
      endif()
    elseif(owner_role STREQUAL "size")
      set(already "the size of the array of ${owner_input} in ${owner_target}")
    else()
      set(already "the array of ${owner_input} in ${owner_target}")
    endif()
    message(FATAL_ERROR "dolvenix_embed_directory: the set ${set} of ${target} (${place}) would define "
      "${symbol}, which is already ${already}: a set's NAME, like a file's, is an external name of "
      "the whole program, so give one of the two another NAME")
  endforeach()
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
  # into two arguments of the scanner.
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
  # What a server needs beside the bytes: the scanner checks the values and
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
  _dolvenix_embed_directory_check_program_names("${target}" "${set}" "${place}" "${root}\n${arguments}")
  _dolvenix_embed_check_target_names("${target}" "${set}" "${root}")

  get_property(dir TARGET "${target}" PROPERTY DOLVENIX_EMBED_DIR)

  _dolvenix_embed_package_program(dolvenix_embed_directory directory dolvenix-directory
    DOLVENIX_DIRECTORY_EXECUTABLE scanner scanner_file)
  # The rules wait for the end of the directory, when every custom command
  # that may make a file of the set is known. The folder is kept as a list
  # field: a [ of its name would join the items after it.
  _dolvenix_embed_directory_names("${target}" "${set}" key scan)
  _dolvenix_embed_escape_field("${root}" root_field)
  set_property(DIRECTORY APPEND PROPERTY DOLVENIX_EMBED_DIRECTORY_PENDING "${key}")
  set_property(DIRECTORY PROPERTY "DOLVENIX_EMBED_DIRECTORY_${key}" "${target}" "${set}" "${root_field}"
    "${dir}" "${scanner}" "${scanner_file}")
  set_property(DIRECTORY PROPERTY "DOLVENIX_EMBED_DIRECTORY_ARGUMENTS_${key}" ${arguments})
  set_property(DIRECTORY PROPERTY "DOLVENIX_EMBED_DIRECTORY_PLACE_${key}" "${place}")
  get_property(deferred DIRECTORY PROPERTY DOLVENIX_EMBED_DIRECTORY_DEFERRED)
  if(NOT deferred)
    set_property(DIRECTORY PROPERTY DOLVENIX_EMBED_DIRECTORY_DEFERRED ON)
    cmake_language(DEFER CALL _dolvenix_embed_directory_sets_end)
    # The stale files, of sets and of single files, are found once every
    # end has run, this one too.
    get_property(ends GLOBAL PROPERTY DOLVENIX_EMBED_ENDS_PENDING)
    math(EXPR ends "0${ends} + 1")
    set_property(GLOBAL PROPERTY DOLVENIX_EMBED_ENDS_PENDING "${ends}")
    _dolvenix_embed_schedule_stale_pass()
  endif()
endfunction()

# The rules of the directory's sets, and each set's files recorded for the
# stale pass.
function(_dolvenix_embed_directory_sets_end)
  get_property(keys DIRECTORY PROPERTY DOLVENIX_EMBED_DIRECTORY_PENDING)
  set_property(DIRECTORY PROPERTY DOLVENIX_EMBED_DIRECTORY_PENDING "")
  set_property(DIRECTORY PROPERTY DOLVENIX_EMBED_DIRECTORY_DEFERRED "")
  get_property(ends GLOBAL PROPERTY DOLVENIX_EMBED_ENDS_PENDING)
  math(EXPR ends "${ends} - 1")
  set_property(GLOBAL PROPERTY DOLVENIX_EMBED_ENDS_PENDING "${ends}")
  # 1.4.0 kept the list of a directory's sets in the directory, which the
  # build's list takes in.
  set(old_list "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/dolvenix_embed/directory_sets")
  # A target named directory_sets has its step's folder there.
  if(EXISTS "${old_list}" AND NOT IS_DIRECTORY "${old_list}")
    set_property(GLOBAL APPEND PROPERTY DOLVENIX_EMBED_DIRECTORY_OLD_LISTS "${old_list}")
  endif()
  _dolvenix_embed_directory_made_files(made)
  foreach(key IN LISTS keys)
    get_property(call DIRECTORY PROPERTY "DOLVENIX_EMBED_DIRECTORY_${key}")
    get_property(arguments DIRECTORY PROPERTY "DOLVENIX_EMBED_DIRECTORY_ARGUMENTS_${key}")
    get_property(place DIRECTORY PROPERTY "DOLVENIX_EMBED_DIRECTORY_PLACE_${key}")
    list(POP_FRONT call target set root dir scanner scanner_file)
    _dolvenix_embed_unescape_field("${root}" root)
    _dolvenix_embed_directory_add_set("${target}" "${set}" "${root}" "${dir}" "${scanner}"
      "${scanner_file}" "${arguments}" "${made}" "${place}" files)
    list(JOIN files "!" files)
    if(NOT "${files}" MATCHES "[|;]")
      set_property(GLOBAL APPEND PROPERTY DOLVENIX_EMBED_DIRECTORY_SETS "${target}|${set}|${files}")
    endif()
    # A target of sets alone has no parts of dolvenix_embed's step: the
    # stale files of the whole build are looked for from its part 0 on, so
    # that those of the calls it had are removed.
    get_property(numbered TARGET "${target}" PROPERTY DOLVENIX_EMBED_PARTS SET)
    if(NOT numbered)
      set_property(TARGET "${target}" PROPERTY DOLVENIX_EMBED_PARTS 0)
    endif()
  endforeach()
endfunction()

# The rules of the set <set> of <target>, the files below <root> that
# dolvenix-directory, <scanner>, takes with <arguments>, in the target's
# directory of generated files <dir>; <made_in_directory> are the files
# that custom commands of the directory make. <place> is the call's file
# and line: a message of the directory's end has only the end's own.
# <files_out>: the files that the rules make, for the stale pass.
function(_dolvenix_embed_directory_add_set target set root dir scanner scanner_file arguments
    made_in_directory place files_out)
  set(made "")
  foreach(file IN LISTS made_in_directory)
    string(FIND "${file}" "${root}/" below)
    if(below EQUAL 0)
      list(APPEND made "${file}")
    endif()
  endforeach()
  # A directory of the build tree that custom commands fill is made here,
  # for the scan; its files come at the build, before the scan.
  if(made AND NOT EXISTS "${root}")
    file(MAKE_DIRECTORY "${root}")
  endif()
  if(NOT EXISTS "${root}")
    message(FATAL_ERROR "dolvenix_embed_directory at ${place}: the directory ${root} of the set ${set} "
      "does not exist")
  elseif(NOT IS_DIRECTORY "${root}")
    message(FATAL_ERROR "dolvenix_embed_directory at ${place}: ${root}, the directory of the set ${set}, "
      "is a file, not a directory")
  endif()
  set(missing 0)
  foreach(file IN LISTS made)
    if(NOT EXISTS "${file}")
      math(EXPR missing "${missing} + 1")
    endif()
  endforeach()

  # A set that matches nothing, a link that leads out: the configure stops
  # where the scanner is a program already (it is not yet where dolvenix is
  # built in the same tree, and there the first build stops instead), and
  # where no made file is still to come, which the scan of the build sees.
  # The bytes go to the assembler in a few sources, assembled side by side:
  # one for each 2000 files the configure finds, up to four, and more where
  # the bytes ask for them, one for each 16 MiB (the scanner's cut), up to
  # 256, so that a file changed assembles about 16 MiB again, not the set.
  # A set's count and bytes may change at any build, and any set works with
  # any number of them: a part that no file reaches is empty.
  # The header depends on the NAME alone: the configure's look writes it,
  # and a rule of the target where the scanner is still to be built, so
  # that the target's compiles wait for no scan.
  _dolvenix_embed_directory_names("${target}" "${set}" key scan)
  _dolvenix_embed_directory_own("${dir}" "${set}" own)
  get_filename_component(own_dir "${own}" DIRECTORY)
  file(MAKE_DIRECTORY "${own_dir}")
  set(header "${dir}/${set}.h")
  set(table "${dir}/${set}.c")
  set(record "${own}.record")
  set(parts 4)
  if(scanner_file)
    execute_process(COMMAND "${scanner_file}" ${arguments} --check "${root}"
      RESULT_VARIABLE status OUTPUT_VARIABLE found ERROR_VARIABLE errors)
    if(NOT status STREQUAL "0" AND missing EQUAL 0)
      string(REGEX REPLACE "^dolvenix-directory: " "" errors "${errors}")
      string(STRIP "${errors}" errors)
      message(FATAL_ERROR "dolvenix_embed_directory at ${place}: ${errors}")
    endif()
    set(count 0)
    set(bytes 0)
    if(found MATCHES "^([0-9]+) ([0-9]+)")
      set(count "${CMAKE_MATCH_1}")
      set(bytes "${CMAKE_MATCH_2}")
    endif()
    math(EXPR parts "(${count} + ${missing}) / 2000")
    if(parts LESS 1)
      set(parts 1)
    elseif(parts GREATER 4)
      set(parts 4)
    endif()
    math(EXPR by_bytes "(${bytes} + 16777215) / 16777216")
    if(by_bytes GREATER 256)
      set(by_bytes 256)
    endif()
    if(by_bytes GREATER parts)
      set(parts ${by_bytes})
    endif()
    # A header inside the set's directory is refused by the build's scan,
    # as the table beside it is.
    execute_process(COMMAND "${scanner_file}" --name "${set}" --header "${header}"
      RESULT_VARIABLE status ERROR_VARIABLE errors)
    if(NOT status STREQUAL "0")
      string(REGEX REPLACE "^dolvenix-directory: " "" errors "${errors}")
      string(STRIP "${errors}" errors)
      message(FATAL_ERROR "dolvenix_embed_directory at ${place}: ${errors}")
    endif()
  endif()
  add_custom_command(OUTPUT "${header}"
    COMMAND "${scanner}" --name "${set}" --header "${header}"
    COMMENT "Writing the header of the set ${set} of ${target}"
    VERBATIM)
  list(APPEND arguments --table "${table}" --record "${record}")
  _dolvenix_embed_has_assembler(assembler)
  if(assembler)
    set(outputs "")
    set(objects "")
    math(EXPR last "${parts} - 1")
    foreach(part RANGE ${last})
      list(APPEND outputs "${own}.${part}.S")
      list(APPEND objects "${own}.${part}${CMAKE_C_OUTPUT_EXTENSION}")
      list(APPEND arguments --assembly "${own}.${part}.S")
    endforeach()
  else()
    _dolvenix_embed_text_cost(1 cost)
    message(WARNING "dolvenix_embed_directory: the set ${set}: the C compiler (${CMAKE_C_COMPILER_ID}) "
      "has no GNU-compatible assembler to read the files, so they are compiled from the tool's text, "
      "which costs ${cost} for each MiB")
    set(data "${own}.data.c")
    list(APPEND arguments --text "${data}")
    set(outputs "${data}")
  endif()
  # The scan runs at every build, reads the directory and the time stamps,
  # and writes only what differs; what depends on its outputs is made again
  # only where one changed (Ninja restats them, Make compares their times).
  # The made files are its dependencies: their commands run first.
  # With Ninja, whose graph is one, the target waits for no other: the scan
  # is a rule of a target of its own, whose byproducts are edges of the
  # graph, so that the table's compile waits for the scan, the link for the
  # assembler, and the target's other compiles for neither (CMake orders a
  # target after one whose own command makes a source of it, and its
  # compiles after its rules' outputs). Another generator builds the target
  # after the scan's.
  set(edges OFF)
  if(CMAKE_GENERATOR STREQUAL "Ninja")
    set(edges ON)
    set(scanned "${own}.scanned")
    add_custom_command(OUTPUT "${scanned}"
      COMMAND "${scanner}" ${arguments} "${root}"
      BYPRODUCTS "${table}" "${record}" ${outputs}
      DEPENDS ${made}
      COMMENT "Looking over the files of the set ${set} of ${target}"
      VERBATIM)
    set_source_files_properties("${scanned}" PROPERTIES SYMBOLIC TRUE)
    add_custom_target("${scan}" DEPENDS "${scanned}")
  else()
    add_custom_target("${scan}"
      COMMAND "${scanner}" ${arguments} "${root}"
      BYPRODUCTS "${table}" "${record}" ${outputs}
      DEPENDS ${made}
      COMMENT "Looking over the files of the set ${set} of ${target}"
      VERBATIM)
    add_dependencies("${target}" "${scan}")
  endif()
  set(files "${header}" "${table}" "${record}" ${outputs})
  # With Make, the scan is a rule of the target's own too, as dolvenix_embed's
  # step is: a build of the target alone (`make <target>/fast`) builds no
  # other target, so the target's makefile of dependencies waits for the
  # scan, through a dependency file that says so, and a prerequisite of a
  # makefile is made before anything else is looked at. Its output is never
  # made, so the scan runs at each look; it writes nothing where nothing
  # differs.
  if(CMAKE_GENERATOR MATCHES "Makefiles")
    set(scanned "${own}.scan")
    set(depfile "${own}.scan.d")
    _dolvenix_embed_escape_make_path("${scanned}" rule)
    _dolvenix_embed_escape_make_path(
      "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${target}.dir/compiler_depend.make" makefile)
    _dolvenix_embed_write_changed("${depfile}" "${makefile}: ${rule}\n")
    add_custom_command(OUTPUT "${scanned}"
      COMMAND "${scanner}" ${arguments} "${root}"
      DEPENDS ${made}
      DEPFILE "${depfile}"
      COMMENT ""
      VERBATIM)
    set_source_files_properties("${scanned}" PROPERTIES SYMBOLIC TRUE)
    target_sources("${target}" PRIVATE "${scanned}")
    list(APPEND files "${depfile}")
  endif()
  if(edges)
    # The target compiles the table through a source of the configure's,
    # which CMake finds made by no other target's rule: its compile alone
    # depends on the table.
    # It has the table's file name, as a launcher's log shows it.
    set(table_source "${own}.table/${set}.c")
    file(MAKE_DIRECTORY "${own}.table")
    _dolvenix_embed_write_changed("${table_source}" "#include \"${table}\"\n")
    set_source_files_properties("${table_source}" PROPERTIES OBJECT_DEPENDS "${table}")
    target_sources("${target}" PRIVATE "${header}" "${table_source}")
    list(APPEND files "${table_source}")
  else()
    set_source_files_properties("${table}" PROPERTIES GENERATED TRUE)
    target_sources("${target}" PRIVATE "${header}" "${table}")
  endif()
  _dolvenix_embed_copy_header("${target}" "${dir}" dolvenix_directory.h copied)
  list(APPEND files "${copied}")
  if(assembler)
    # The assembler source names the hash of each file's bytes beside its
    # path and size, so it changes exactly where the part's bytes did: the
    # object depends on it alone, and a file touched assembles nothing.
    # With Ninja, an object is the byproduct of a rule of a target of its
    # own, not the output of one of the target's: the target's compiles
    # wait for the outputs of its own rules.
    _dolvenix_embed_assembler_command(command)
    set(stamps "")
    foreach(assembly object IN ZIP_LISTS outputs objects)
      if(edges)
        add_custom_command(OUTPUT "${object}.stamp"
          BYPRODUCTS "${object}"
          COMMAND ${command} -x assembler-with-cpp -c "${assembly}" -o "${object}"
          COMMAND "${CMAKE_COMMAND}" -E touch "${object}.stamp"
          DEPENDS "${assembly}"
          COMMENT "Assembling the files of the set ${set} of ${target}"
          VERBATIM)
        list(APPEND stamps "${object}.stamp")
      else()
        add_custom_command(OUTPUT "${object}"
          COMMAND ${command} -x assembler-with-cpp -c "${assembly}" -o "${object}"
          DEPENDS "${assembly}"
          COMMENT "Assembling the files of the set ${set} of ${target}"
          VERBATIM)
      endif()
    endforeach()
    if(edges)
      add_custom_target("${scan}.assemble" DEPENDS ${stamps})
      list(APPEND files ${stamps})
    endif()
    set_source_files_properties(${objects} PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
    target_sources("${target}" PRIVATE ${objects})
    list(APPEND files ${objects})
    # As for LARGE: an object library's $<TARGET_OBJECTS> are only what it
    # compiles, the table, so the bytes' objects go to the targets that
    # link it as well.
    get_target_property(type "${target}" TYPE)
    if(type STREQUAL "OBJECT_LIBRARY")
      set_property(TARGET "${target}" APPEND PROPERTY INTERFACE_LINK_LIBRARIES ${objects})
    endif()
  else()
    set_source_files_properties("${data}" PROPERTIES GENERATED TRUE)
    target_sources("${target}" PRIVATE "${data}")
  endif()
  set(${files_out} "${files}" PARENT_SCOPE)
endfunction()
