# Run by `cmake --install` at its start and at its end (bytelist_record_step
# says which): adds to install_record.txt in the build directory, as "dir
# PATH" and "file PATH" lines, the directories this install is about to make
# and the files it made. Earlier installs' lines are kept, so that a second
# install, into the same prefix or another, loses nothing of the first. The
# install of one component (as the suite's own does) and CPack's, into its
# staging tree, keep no record.
if(BYTELIST_PACKAGING OR CMAKE_INSTALL_COMPONENT)
  return()
endif()
set(record "${bytelist_build_dir}/install_record.txt")
set(lines)
if(EXISTS "${record}")
  file(STRINGS "${record}" lines ENCODING UTF-8)
endif()

if(bytelist_record_step STREQUAL "start")
  foreach(dir IN LISTS bytelist_install_dirs)
    if(IS_ABSOLUTE "${dir}")
      set(path "$ENV{DESTDIR}${dir}")
    else()
      set(path "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${dir}")
    endif()
    cmake_path(NORMAL_PATH path)
    string(REGEX REPLACE "(.)/$" "\\1" path "${path}")
    # Up from the destination, every directory the install will have to make.
    while(NOT EXISTS "${path}" AND NOT IS_SYMLINK "${path}")
      list(APPEND lines "dir ${path}")
      cmake_path(GET path PARENT_PATH parent)
      if(parent STREQUAL path)
        break()
      endif()
      set(path "${parent}")
    endwhile()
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
