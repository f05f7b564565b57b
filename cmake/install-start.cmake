# The install's first step, run by cmake --install after
# install-settings.cmake: notes in bytelist_new_dirs each directory the
# install is about to make, the ones it puts files in and every parent of
# theirs that is not there either, for install-end.cmake. A directory that
# is there already keeps its mode, and is not the install's to remove.

# bytelist_installed(PATH VAR): where the install puts PATH, relative to
# the prefix unless absolute, as an absolute path. A relative prefix or
# DESTDIR is taken against the working directory of cmake --install, as
# CMake's own file(INSTALL) takes it, and DESTDIR goes before the prefix
# made absolute.
function(bytelist_installed path out)
  set(prefix "${CMAKE_INSTALL_PREFIX}")
  cmake_path(ABSOLUTE_PATH prefix BASE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  cmake_path(ABSOLUTE_PATH path BASE_DIRECTORY "${prefix}")
  set(path "$ENV{DESTDIR}${path}")
  cmake_path(ABSOLUTE_PATH path BASE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}" NORMALIZE)
  # No trailing slash, so that each path has one spelling.
  string(REGEX REPLACE "(.)/$" "\\1" path "${path}")
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

set(bytelist_new_dirs "")
foreach(dir IN LISTS bytelist_install_dirs)
  bytelist_installed("${dir}" dir)
  # An absolute path ends in /, which exists.
  while(NOT EXISTS "${dir}" AND NOT IS_SYMLINK "${dir}")
    list(APPEND bytelist_new_dirs "${dir}")
    cmake_path(GET dir PARENT_PATH dir)
  endwhile()
endforeach()
list(REMOVE_DUPLICATES bytelist_new_dirs)
