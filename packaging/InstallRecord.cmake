# Run by `cmake --install` at its start and at its end (bytelist_record_step
# says which): adds to install_record.txt in the build directory, as "dir
# PATH" and "file PATH" lines, the directories this install is about to make
# and the files it made. Earlier installs' lines are kept, so that a second
# install, into the same prefix or another, loses nothing of the first. The
# install of one component (as the suite's own does) and the packages', into
# their staging tree (BYTELIST_PACKAGING in the environment), keep no record.
if(DEFINED ENV{BYTELIST_PACKAGING} OR CMAKE_INSTALL_COMPONENT)
  return()
endif()
set(record "${bytelist_build_dir}/install_record.txt")
set(lines)
if(EXISTS "${record}")
  file(STRINGS "${record}" lines ENCODING UTF-8)
endif()

if(bytelist_record_step STREQUAL "start")
  # The directories the install is about to make, from the step before.
  foreach(path IN LISTS bytelist_new_dirs)
    list(APPEND lines "dir ${path}")
  endforeach()
else()
  foreach(path IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
    list(APPEND lines "file ${path}")
  endforeach()
endif()

list(REMOVE_DUPLICATES lines)
list(SORT lines)
list(JOIN lines "\n" text)
file(WRITE "${record}" "${text}\n")
