# The install's last step, run by cmake --install after every file is in
# place:
# - with --strip, strips the program once, by the strip of the target's own
#   binutils, of its symbols and of the compilers' .comment and .note
#   sections, as dh_strip does: the program every package holds;
# - gives the directories install-start.cmake found missing, which the
#   install has made, the mode 0755, which the umask would have masked
#   (CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS too);
# - adds them and the files installed to the build's install record, as
#   "dir PATH" and "file PATH" lines, keeping the lines of earlier installs,
#   so that a second install, into the same prefix or another, loses nothing
#   of the first. An install that fails stops before this step and records
#   nothing. The install of a component alone and that of the packages into
#   their staging tree (BYTELIST_PACKAGING in the environment) keep no record.
if(CMAKE_INSTALL_DO_STRIP)
  if(NOT bytelist_strip)
    message(FATAL_ERROR "cmake --install --strip: this build found no strip for its target; install the "
      "target's binutils and configure again")
  endif()
  bytelist_installed("${bytelist_install_program}" program)
  execute_process(COMMAND "${bytelist_strip}" --remove-section=.comment --remove-section=.note "${program}"
    COMMAND_ERROR_IS_FATAL ANY)
endif()

set(made "")
foreach(dir IN LISTS bytelist_new_dirs)
  if(IS_DIRECTORY "${dir}" AND NOT IS_SYMLINK "${dir}")
    list(APPEND made "${dir}")
  endif()
endforeach()
if(made)
  file(CHMOD ${made} PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endif()

if(DEFINED ENV{BYTELIST_PACKAGING} OR CMAKE_INSTALL_COMPONENT)
  return()
endif()
set(lines "")
if(EXISTS "${bytelist_install_record}")
  file(STRINGS "${bytelist_install_record}" lines ENCODING UTF-8)
endif()
foreach(dir IN LISTS made)
  list(APPEND lines "dir ${dir}")
endforeach()
# The manifest's paths are absolute, and without DESTDIR.
foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
  bytelist_installed("${file}" file)
  list(APPEND lines "file ${file}")
endforeach()
list(REMOVE_DUPLICATES lines)
list(SORT lines)
list(JOIN lines "\n" text)
file(WRITE "${bytelist_install_record}" "${text}\n")
