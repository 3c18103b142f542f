# The rules of a call of dolvenix_embed_directory, made at the end of its
# directory (see dolvenix_embed_rules.cmake, which calls
# _dolvenix_embed_set_rules there): the set's record of its target's
# manifest, the configure's look at the set, the header and the look-up
# written by the NAME alone, and the scan that runs at every build.
include_guard(GLOBAL)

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
# file of the step is named (batch<n>..., manifest, files, made/) and no other set's
# is, as a NAME holds no ".".
function(_dolvenix_embed_directory_own dir set out)
  _dolvenix_embed_step_dir("${dir}" step_dir)
  set(${out} "${step_dir}/set.${set}" PARENT_SCOPE)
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

# The rules of the directory's sets, the calls of <keys>, their records of
# the manifest, and each set's files recorded for the stale pass. The
# records come first: the configure's look at a set reads its record from
# the target's manifest, as its rules do.
function(_dolvenix_embed_set_rules keys)
  # 1.4.0 kept the list of a directory's sets in the directory, which the
  # build's list takes in.
  set(old_list "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/dolvenix_embed/directory_sets")
  # A target named directory_sets has its step's folder there.
  if(EXISTS "${old_list}" AND NOT IS_DIRECTORY "${old_list}")
    set_property(GLOBAL APPEND PROPERTY DOLVENIX_EMBED_DIRECTORY_OLD_LISTS "${old_list}")
  endif()
  _dolvenix_embed_directory_made_files(made)
  set(looked "")
  foreach(key IN LISTS keys)
    get_property(call DIRECTORY PROPERTY "DOLVENIX_EMBED_DIRECTORY_${key}")
    get_property(arguments DIRECTORY PROPERTY "DOLVENIX_EMBED_DIRECTORY_ARGUMENTS_${key}")
    list(POP_FRONT call target set root_field dir generator generator_file)
    set(record "set|${set}|${root_field}")
    foreach(argument IN LISTS arguments)
      _dolvenix_embed_escape_field("${argument}" argument)
      string(APPEND record "|${argument}")
    endforeach()
    set_property(TARGET "${target}" APPEND_STRING PROPERTY DOLVENIX_EMBED_MANIFEST "${record}\n")
    if(generator_file)
      list(APPEND looked "${target}")
      set_property(TARGET "${target}" APPEND PROPERTY DOLVENIX_EMBED_LOOKED_RECORDS "${record}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES looked)
  foreach(target IN LISTS looked)
    _dolvenix_embed_manifest_for_look("${target}")
  endforeach()
  foreach(key IN LISTS keys)
    get_property(call DIRECTORY PROPERTY "DOLVENIX_EMBED_DIRECTORY_${key}")
    get_property(place DIRECTORY PROPERTY "DOLVENIX_EMBED_DIRECTORY_PLACE_${key}")
    list(POP_FRONT call target set root dir generator generator_file)
    _dolvenix_embed_unescape_field("${root}" root)
    _dolvenix_embed_directory_add_set("${target}" "${set}" "${root}" "${dir}" "${generator}"
      "${generator_file}" "${made}" "${place}" files)
    list(JOIN files "!" files)
    if(NOT "${files}" MATCHES "[|;]")
      set_property(GLOBAL APPEND PROPERTY DOLVENIX_EMBED_DIRECTORY_SETS "${target}|${set}|${files}")
    endif()
  endforeach()
endfunction()

# The manifest of <target>, for the configure's look at its sets, whose
# records it must hold as they are now: where the manifest of the last
# configure holds them, it is left as it is, and the end of the build writes
# it where it differs; otherwise it is written with the records so far. So a
# configure that changes nothing writes it not at all, and one that changes
# a set writes it again at the end only where more records came after.
function(_dolvenix_embed_manifest_for_look target)
  get_property(records TARGET "${target}" PROPERTY DOLVENIX_EMBED_LOOKED_RECORDS)
  set_property(TARGET "${target}" PROPERTY DOLVENIX_EMBED_LOOKED_RECORDS "")
  _dolvenix_embed_manifest_text("${target}" manifest text)
  string(REGEX MATCH "^[^\n]*\n" first "${text}")
  set(old "")
  if(EXISTS "${manifest}")
    file(READ "${manifest}" old)
  endif()
  string(FIND "${old}" "${first}" at)
  set(current OFF)
  if(at EQUAL 0)
    set(current ON)
    foreach(record IN LISTS records)
      string(FIND "${old}" "\n${record}\n" at)
      if(at EQUAL -1)
        set(current OFF)
        break()
      endif()
    endforeach()
  endif()
  if(NOT current)
    _dolvenix_embed_write_changed("${manifest}" "${text}")
  endif()
endfunction()

# The rules of the set <set> of <target>, the files below <root> that its
# record of the target's manifest takes, which dolvenix-embed, <generator>
# (<generator_file> where it is a program already), reads, in the target's
# directory of generated files <dir>; <made_in_directory> are the files
# that custom commands of the directory make. <place> is the call's file
# and line: a message of the directory's end has only the end's own.
# <files_out>: the files that the rules make, for the stale pass.
function(_dolvenix_embed_directory_add_set target set root dir generator generator_file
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
  # where the generator is a program already (it is not yet where dolvenix is
  # built in the same tree, and there the first build stops instead), and
  # where no made file is still to come, which the scan of the build sees.
  # The bytes go to the assembler in a few sources, assembled side by side:
  # one for each 2000 files the configure finds, up to four, and more where
  # the bytes ask for them, one for each 16 MiB (the scan's cut), up to
  # 256, so that a file changed assembles about 16 MiB again, not the set.
  # A set's count and bytes may change at any build, and any set works with
  # any number of them: a part that no file reaches is empty.
  # The header depends on the NAME alone: the configure's look writes it,
  # and a rule of the target where the generator is still to be built, so
  # that the target's compiles wait for no scan.
  _dolvenix_embed_directory_names("${target}" "${set}" key scan)
  _dolvenix_embed_directory_own("${dir}" "${set}" own)
  get_filename_component(own_dir "${own}" DIRECTORY)
  file(MAKE_DIRECTORY "${own_dir}")
  set(header "${dir}/${set}.h")
  set(table "${dir}/${set}.c")
  set(record "${own}.record")
  # The generator reads the set's record of the manifest: the call's
  # arguments, and its folder, which it takes last.
  _dolvenix_embed_step_dir("${dir}" step_dir)
  _dolvenix_embed_manifest_argument("${step_dir}/manifest" manifest_argument manifest_dependency)
  set(the_set set --manifest "${manifest_argument}" --set "${set}")
  # Where the scan writes objects, it writes the table as one too, and the
  # look-up's C, which depends on the NAME alone, is written as the header
  # is: its compile waits for no scan, and nothing the scan makes is
  # compiled.
  _dolvenix_embed_object_path("${target}" path format)
  set(find "${own}.find.c")
  set(written_by_name --header "${header}")
  if(path STREQUAL "OBJECT")
    list(APPEND written_by_name --find "${find}")
  endif()
  set(parts 4)
  if(generator_file)
    _dolvenix_embed_escape_argument("${step_dir}/manifest" looked_manifest)
    set(looked_set set --manifest "${looked_manifest}" --set "${set}")
    execute_process(COMMAND "${generator_file}" ${looked_set} --check
      RESULT_VARIABLE status OUTPUT_VARIABLE found ERROR_VARIABLE errors)
    if(NOT status STREQUAL "0" AND missing EQUAL 0)
      string(REGEX REPLACE "^dolvenix_embed_directory: " "" errors "${errors}")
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
    execute_process(COMMAND "${generator_file}" ${looked_set} ${written_by_name}
      RESULT_VARIABLE status ERROR_VARIABLE errors)
    if(NOT status STREQUAL "0")
      string(REGEX REPLACE "^dolvenix_embed_directory: " "" errors "${errors}")
      string(STRIP "${errors}" errors)
      message(FATAL_ERROR "dolvenix_embed_directory at ${place}: ${errors}")
    endif()
  endif()
  add_custom_command(OUTPUT "${header}"
    COMMAND "${generator}" ${the_set} --header "${header}"
    COMMENT "Writing the header of the set ${set} of ${target}"
    VERBATIM)
  # The options of the scan's rule, after the record's: its outputs.
  if(path STREQUAL "OBJECT")
    add_custom_command(OUTPUT "${find}"
      COMMAND "${generator}" ${the_set} --find "${find}"
      COMMENT "Writing the look-up of the set ${set} of ${target}"
      VERBATIM)
    set(table "${own}.table${CMAKE_C_OUTPUT_EXTENSION}")
    set(arguments --table-object "${table}" --record "${record}")
  else()
    set(arguments --table "${table}" --record "${record}")
  endif()
  # Where the format is known, the scan writes the parts' objects itself,
  # as byproducts of its own, and nothing is assembled.
  set(outputs "")
  set(objects "")
  if(NOT path STREQUAL "TEXT")
    math(EXPR last "${parts} - 1")
    foreach(part RANGE ${last})
      list(APPEND objects "${own}.${part}${CMAKE_C_OUTPUT_EXTENSION}")
      if(path STREQUAL "OBJECT")
        list(APPEND arguments --object "${own}.${part}${CMAKE_C_OUTPUT_EXTENSION}")
      else()
        list(APPEND outputs "${own}.${part}.S")
        list(APPEND arguments --assembly "${own}.${part}.S")
      endif()
    endforeach()
    if(path STREQUAL "OBJECT")
      list(APPEND arguments --object-format "${format}")
      set(outputs "${objects}")
    endif()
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
  # The made files are its dependencies: their commands run first; and so
  # are the manifest and the generator, as for a batch's step.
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
      COMMAND "${generator}" ${the_set} ${arguments}
      BYPRODUCTS "${table}" "${record}" ${outputs}
      DEPENDS ${made} "${manifest_dependency}" "${generator}"
      COMMENT "Looking over the files of the set ${set} of ${target}"
      VERBATIM)
    set_source_files_properties("${scanned}" PROPERTIES SYMBOLIC TRUE)
    add_custom_target("${scan}" DEPENDS "${scanned}")
  else()
    add_custom_target("${scan}"
      COMMAND "${generator}" ${the_set} ${arguments}
      BYPRODUCTS "${table}" "${record}" ${outputs}
      DEPENDS ${made} "${manifest_dependency}" "${generator}"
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
      COMMAND "${generator}" ${the_set} ${arguments}
      DEPENDS ${made} "${manifest_dependency}" "${generator}"
      DEPFILE "${depfile}"
      COMMENT ""
      VERBATIM)
    set_source_files_properties("${scanned}" PROPERTIES SYMBOLIC TRUE)
    target_sources("${target}" PRIVATE "${scanned}")
    list(APPEND files "${depfile}")
  endif()
  if(path STREQUAL "OBJECT")
    target_sources("${target}" PRIVATE "${header}" "${find}")
    list(APPEND files "${find}")
  elseif(edges)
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
  if(path STREQUAL "ASSEMBLER")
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
  endif()
  if(path STREQUAL "OBJECT")
    list(APPEND objects "${table}")
  endif()
  if(objects)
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
  list(REMOVE_DUPLICATES files)
  set(${files_out} "${files}" PARENT_SCOPE)
endfunction()
