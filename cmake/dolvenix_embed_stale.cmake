# The files that a previous configure made and no call makes now: nothing of
# a NAME, a set or a target no longer embedded stays where a source could
# still include it or a build could link it. Looked for once, at the end of
# the top-level directory, after every directory's end.
include_guard(GLOBAL)

# The stale files of the whole build, of <targets>, the targets with calls,
# and of those that had calls at the last configure and have none now,
# which lose all their files: the generated directories of the targets with
# calls are kept for the next configure, in a file of the top-level build
# directory.
function(_dolvenix_embed_stale_pass targets)
  set(record "${CMAKE_BINARY_DIR}/CMakeFiles/dolvenix_embed.targets")
  set(previous "")
  if(EXISTS "${record}")
    file(STRINGS "${record}" previous)
  endif()
  set(dirs "")
  foreach(target IN LISTS targets)
    get_target_property(dir "${target}" DOLVENIX_EMBED_DIR)
    get_target_property(batches "${target}" DOLVENIX_EMBED_BATCHES)
    _dolvenix_embed_step_dir("${dir}" step_dir)
    _dolvenix_embed_remove_stale("${target}" "${dir}" "${step_dir}" "${batches}")
    _dolvenix_embed_escape_field("${dir}" dir_field)
    string(APPEND dirs "${dir_field}\n")
    set(kept_${dir_field} ON)
  endforeach()
  foreach(dir_field IN LISTS previous)
    if(NOT DEFINED kept_${dir_field})
      _dolvenix_embed_unescape_field("${dir_field}" dir)
      _dolvenix_embed_step_dir("${dir}" step_dir)
      _dolvenix_embed_remove_stale("" "${dir}" "${step_dir}" 0)
    endif()
  endforeach()
  _dolvenix_embed_write_changed("${record}" "${dirs}")
  _dolvenix_embed_directory_stale()
endfunction()

# Nothing of a NAME that is no longer embedded stays where a build could
# still use it: each target's <step_dir> (_dolvenix_embed_step_dir) keeps a
# list of what its directory of generated files, <dir>, holds, a name a
# line, and the stamps of the batches from <batches> on, beyond the last
# one, are removed (and the lists of the steps of 1.4, part<n>). An empty
# <target> is one that has no calls left: it keeps nothing of the step.
function(_dolvenix_embed_remove_stale target dir step_dir batches)
  set(lines "")
  if(NOT target STREQUAL "")
    get_property(lines TARGET "${target}" PROPERTY DOLVENIX_EMBED_FILES)
  endif()
  set(list_file "${step_dir}/files")
  if(NOT batches)
    set(batches 0)
  endif()
  while(EXISTS "${step_dir}/batch${batches}.inputs" OR EXISTS "${step_dir}/batch${batches}.done")
    set(batch "${step_dir}/batch${batches}")
    file(REMOVE "${batch}.inputs" "${batch}.done" "${batch}.d")
    math(EXPR batches "${batches} + 1")
  endwhile()
  file(GLOB old_lists "${step_dir}/part*")
  if(old_lists)
    file(REMOVE ${old_lists})
  endif()
  set(previous "")
  if(EXISTS "${list_file}")
    file(READ "${list_file}" previous)
  endif()
  if(NOT previous STREQUAL lines AND NOT previous STREQUAL "")
    # The names are identifiers with a suffix: no ; or [ in them.
    string(REGEX REPLACE "\n$" "" current "${lines}")
    string(REPLACE "\n" ";" current "${current}")
    foreach(entry IN LISTS current)
      set(current_${entry} ON)
    endforeach()
    string(REGEX REPLACE "\n$" "" previous "${previous}")
    string(REPLACE "\n" ";" previous "${previous}")
    foreach(old IN LISTS previous)
      if(NOT DEFINED current_${old})
        file(REMOVE "${dir}/${old}" "${dir}/${old}.tmp")
      endif()
    endforeach()
  endif()
  if(target STREQUAL "")
    file(REMOVE_RECURSE "${step_dir}")
    file(REMOVE "${dir}/dolvenix_embed.h")
  elseif(NOT previous STREQUAL lines)
    file(WRITE "${list_file}" "${lines}")
  endif()
endfunction()

# Nothing of a set that is no longer embedded stays where a source could
# still include it or a build could link it: the build keeps a list of its
# sets, and once every directory's end has run (at the stale pass), the files of each set that left the list are removed, but those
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
