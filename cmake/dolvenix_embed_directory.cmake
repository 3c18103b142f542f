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

# The program that finds the files, which runs on the build machine at every
# build: as the tool is found for dolvenix_embed. <out> is the command's
# word, <file_out> the program where it is one already (not a target of this
# build), for the configure's own look.
function(_dolvenix_embed_directory_scanner out file_out)
  set(file "")
  if(DOLVENIX_DIRECTORY_EXECUTABLE)
    set(file "${DOLVENIX_DIRECTORY_EXECUTABLE}")
  elseif(TARGET dolvenix::directory)
    get_target_property(runs_on dolvenix::directory DOLVENIX_RUNS_ON)
    set(build_machine "${CMAKE_HOST_SYSTEM_NAME}-${CMAKE_HOST_SYSTEM_PROCESSOR}")
    get_target_property(imported dolvenix::directory IMPORTED)
    if(runs_on STREQUAL build_machine)
      if(imported)
        get_target_property(file dolvenix::directory LOCATION)
      else()
        set(${out} "$<TARGET_FILE:dolvenix::directory>" PARENT_SCOPE)
        set(${file_out} "" PARENT_SCOPE)
        return()
      endif()
    elseif(DOLVENIX_EXECUTABLE)
      # A cross build's native dolvenix has its scanner beside it.
      get_filename_component(beside "${DOLVENIX_EXECUTABLE}" DIRECTORY)
      set(file "${beside}/dolvenix-directory${CMAKE_HOST_EXECUTABLE_SUFFIX}")
    else()
      message(FATAL_ERROR "dolvenix_embed_directory: dolvenix::directory is built for ${runs_on} and "
        "cannot run on this ${build_machine} build machine: set DOLVENIX_DIRECTORY_EXECUTABLE to a "
        "dolvenix-directory built for it")
    endif()
  else()
    message(FATAL_ERROR "dolvenix_embed_directory: no dolvenix-directory: call find_package(dolvenix), "
      "bring dolvenix into the build, or set DOLVENIX_DIRECTORY_EXECUTABLE")
  endif()
  if(NOT EXISTS "${file}" OR IS_DIRECTORY "${file}")
    message(FATAL_ERROR "dolvenix_embed_directory: '${file}' is not a program: set "
      "DOLVENIX_DIRECTORY_EXECUTABLE to a dolvenix-directory for this build machine")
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

# Nothing of a set that is no longer embedded stays where a source could
# still include it: the directory keeps a list of its sets, and at its end
# the header, table and record of each set that left the list are removed.
function(_dolvenix_embed_directory_stale sets)
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/dolvenix_embed/directory_sets")
  set(previous "")
  if(EXISTS "${list_file}")
    file(STRINGS "${list_file}" previous)
  endif()
  # Each item is <target>|<set>|<its files, by ! apart>: target names and
  # the build's paths hold neither | nor ! here, nor a ;.
  foreach(item IN LISTS previous)
    if(NOT item IN_LIST sets AND item MATCHES "^[^|]*[|][^|]*[|](.*)$")
      string(REPLACE "!" ";" files "${CMAKE_MATCH_1}")
      file(REMOVE ${files})
    endif()
  endforeach()
  list(JOIN sets "\n" content)
  _dolvenix_embed_write_changed("${list_file}" "${content}\n")
endfunction()

function(dolvenix_embed_directory target directory)
  set(usage "usage: dolvenix_embed_directory(<target> <directory> NAME <set> [FILES <pattern>...] "
    "[EXCLUDE <pattern>...] [PREFIX <prefix>] [CONST] [ALIGN <bytes>] [FOLLOW_OUTSIDE_LINKS])")
  string(CONCAT usage ${usage})
  cmake_parse_arguments(PARSE_ARGV 2 arg "CONST;FOLLOW_OUTSIDE_LINKS" "NAME;ALIGN;PREFIX" "FILES;EXCLUDE")
  if(arg_UNPARSED_ARGUMENTS)
    list(JOIN arg_UNPARSED_ARGUMENTS " " unparsed)
    message(FATAL_ERROR "dolvenix_embed_directory: unknown arguments ${unparsed} for ${directory}: ${usage}")
  endif()
  if(NOT DEFINED arg_NAME OR arg_NAME STREQUAL "" OR directory STREQUAL ""
      OR "ALIGN" IN_LIST arg_KEYWORDS_MISSING_VALUES OR "FILES" IN_LIST arg_KEYWORDS_MISSING_VALUES
      OR "EXCLUDE" IN_LIST arg_KEYWORDS_MISSING_VALUES)
    message(FATAL_ERROR "dolvenix_embed_directory: ${usage}")
  endif()
  set(set "${arg_NAME}")
  _dolvenix_embed_check_name("${set}" problem)
  if(problem)
    message(FATAL_ERROR "dolvenix_embed_directory: NAME '${set}' for ${directory} ${problem}: give it another NAME")
  endif()
  _dolvenix_embed_check_align(dolvenix_embed_directory "${arg_ALIGN}" "${directory}")
  _dolvenix_embed_check_target(dolvenix_embed_directory "${target}")
  get_filename_component(root "${directory}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")

  # The set's three names in the whole program, each recorded for the set
  # and its directory, which no file of dolvenix_embed and no other set can
  # be: a NAME_size of each is held too, which costs names no one is likely
  # to want.
  _dolvenix_embed_escape_field("${root} (the set ${set})" where_field)
  foreach(symbol IN ITEMS "${set}" "${set}_count" "${set}_find")
    _dolvenix_embed_check_program_names("${target}" "${symbol}" "${root} (the set ${set})" "${where_field}")
  endforeach()
  _dolvenix_embed_check_target_names("${target}" "${set}" "${root}")

  get_property(dir TARGET "${target}" PROPERTY DOLVENIX_EMBED_DIR)
  get_property(embed_header GLOBAL PROPERTY DOLVENIX_EMBED_HEADER)
  get_filename_component(include_dir "${embed_header}" DIRECTORY)
  configure_file("${include_dir}/dolvenix_directory.h" "${dir}/dolvenix_directory.h" COPYONLY)

  _dolvenix_embed_directory_scanner(scanner scanner_file)
  set(arguments --name "${set}")
  foreach(pattern IN LISTS arg_FILES)
    list(APPEND arguments --files "${pattern}")
  endforeach()
  foreach(pattern IN LISTS arg_EXCLUDE)
    list(APPEND arguments --exclude "${pattern}")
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
  # The rules wait for the end of the directory, when every custom command
  # that may make a file of the set is known.
  set(key "${target}.${set}")
  set_property(DIRECTORY APPEND PROPERTY DOLVENIX_EMBED_DIRECTORY_PENDING "${key}")
  set_property(DIRECTORY PROPERTY "DOLVENIX_EMBED_DIRECTORY_${key}" "${target}" "${set}" "${root}"
    "${dir}" "${scanner}" "${scanner_file}")
  set_property(DIRECTORY PROPERTY "DOLVENIX_EMBED_DIRECTORY_ARGUMENTS_${key}" ${arguments})
  get_property(deferred DIRECTORY PROPERTY DOLVENIX_EMBED_DIRECTORY_DEFERRED)
  if(NOT deferred)
    set_property(DIRECTORY PROPERTY DOLVENIX_EMBED_DIRECTORY_DEFERRED ON)
    cmake_language(DEFER CALL _dolvenix_embed_directory_sets_end)
  endif()
endfunction()

# The rules of the directory's sets, and the stale sets' files removed.
function(_dolvenix_embed_directory_sets_end)
  get_property(keys DIRECTORY PROPERTY DOLVENIX_EMBED_DIRECTORY_PENDING)
  set_property(DIRECTORY PROPERTY DOLVENIX_EMBED_DIRECTORY_PENDING "")
  set_property(DIRECTORY PROPERTY DOLVENIX_EMBED_DIRECTORY_DEFERRED "")
  get_property(sets DIRECTORY PROPERTY DOLVENIX_EMBED_DIRECTORY_SETS)
  _dolvenix_embed_directory_made_files(made)
  foreach(key IN LISTS keys)
    get_property(call DIRECTORY PROPERTY "DOLVENIX_EMBED_DIRECTORY_${key}")
    get_property(arguments DIRECTORY PROPERTY "DOLVENIX_EMBED_DIRECTORY_ARGUMENTS_${key}")
    list(POP_FRONT call target set root dir scanner scanner_file)
    _dolvenix_embed_directory_add_set("${target}" "${set}" "${root}" "${dir}" "${scanner}"
      "${scanner_file}" "${arguments}" "${made}")
    set(own "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/dolvenix_embed/${key}")
    set(files "${dir}/${set}.h!${dir}/${set}.c!${own}.record")
    if(NOT "${files}" MATCHES "[|;]")
      list(APPEND sets "${target}|${set}|${files}")
    endif()
  endforeach()
  set_property(DIRECTORY PROPERTY DOLVENIX_EMBED_DIRECTORY_SETS "${sets}")
  # A target of sets alone has no parts of dolvenix_embed's step: the stale
  # files of the whole build are looked for from its part 0 on, so that
  # those of the calls it had are removed.
  foreach(key IN LISTS keys)
    string(REGEX REPLACE "[.][^.]*$" "" target "${key}")
    get_property(numbered TARGET "${target}" PROPERTY DOLVENIX_EMBED_PARTS SET)
    if(NOT numbered)
      set_property(TARGET "${target}" PROPERTY DOLVENIX_EMBED_PARTS 0)
    endif()
  endforeach()
  _dolvenix_embed_directory_stale("${sets}")
endfunction()

# The rules of the set <set> of <target>, the files below <root> that
# dolvenix-directory, <scanner>, takes with <arguments>, in the target's
# directory of generated files <dir>; <made_in_directory> are the files
# that custom commands of the directory make.
function(_dolvenix_embed_directory_add_set target set root dir scanner scanner_file arguments
    made_in_directory)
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
    message(FATAL_ERROR "dolvenix_embed_directory: the directory ${root} of the set ${set} does not exist")
  elseif(NOT IS_DIRECTORY "${root}")
    message(FATAL_ERROR "dolvenix_embed_directory: ${root}, the directory of the set ${set}, is a file, "
      "not a directory")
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
  # one for each 2000 files the configure finds, up to four (a set's count
  # may change at any build, and any count works with any number of them).
  set(parts 4)
  if(scanner_file)
    execute_process(COMMAND "${scanner_file}" ${arguments} --check "${root}"
      RESULT_VARIABLE status OUTPUT_VARIABLE count ERROR_VARIABLE errors)
    if(NOT status STREQUAL "0" AND missing EQUAL 0)
      string(REGEX REPLACE "^dolvenix-directory: " "" errors "${errors}")
      string(STRIP "${errors}" errors)
      message(FATAL_ERROR "dolvenix_embed_directory: ${errors}")
    endif()
    string(STRIP "${count}" count)
    if(NOT count MATCHES "^[0-9]+$")
      set(count 0)
    endif()
    math(EXPR parts "(${count} + ${missing}) / 2000")
    if(parts LESS 1)
      set(parts 1)
    elseif(parts GREATER 4)
      set(parts 4)
    endif()
  endif()

  set(own "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/dolvenix_embed/${target}.${set}")
  set(header "${dir}/${set}.h")
  set(table "${dir}/${set}.c")
  set(record "${own}.record")
  list(APPEND arguments --header "${header}" --table "${table}" --record "${record}")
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
  set(scan "dolvenix_embed_${target}_${set}")
  add_custom_target("${scan}"
    COMMAND "${scanner}" ${arguments} "${root}"
    BYPRODUCTS "${header}" "${table}" "${record}" ${outputs}
    DEPENDS ${made}
    COMMENT "Looking over the files of the set ${set} of ${target}"
    VERBATIM)
  add_dependencies("${target}" "${scan}")
  set_source_files_properties("${table}" PROPERTIES GENERATED TRUE)
  target_sources("${target}" PRIVATE "${table}")
  if(assembler)
    # The assembler source names the hash of each file's bytes beside its
    # path and size, so it changes exactly where the part's bytes did: the
    # object depends on it alone, and a file touched assembles nothing.
    _dolvenix_embed_assembler_command(command)
    foreach(assembly object IN ZIP_LISTS outputs objects)
      add_custom_command(OUTPUT "${object}"
        COMMAND ${command} -x assembler-with-cpp -c "${assembly}" -o "${object}"
        DEPENDS "${assembly}"
        COMMENT "Assembling the files of the set ${set} of ${target}"
        VERBATIM)
    endforeach()
    set_source_files_properties(${objects} PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
    target_sources("${target}" PRIVATE ${objects})
  else()
    set_source_files_properties("${data}" PROPERTIES GENERATED TRUE)
    target_sources("${target}" PRIVATE "${data}")
  endif()
endfunction()
