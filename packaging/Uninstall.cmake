# `cmake --build BUILD --target uninstall` removes what `cmake --install`
# put in place from this build, whatever the prefix: every file, then every
# directory the installs made, as far as each is left empty. CMake's own
# install_manifest.txt cannot do it: it names no directory, and the next
# cpack run overwrites it with the paths of its staging tree. So the install
# keeps a record of its own, install_record.txt, with InstallRecord.cmake:
# at its start the directories not there yet (as the install step before it
# found them), at its end the files.
set(bytelist_record_setup "set(bytelist_build_dir [==[${PROJECT_BINARY_DIR}]==])")
install(CODE "${bytelist_record_setup}
set(bytelist_record_step start)
include([==[${CMAKE_CURRENT_LIST_DIR}/InstallRecord.cmake]==])")
# After every other install rule of this directory; the deferred call reads
# its variables when it runs.
set(bytelist_record_end "${bytelist_record_setup}
set(bytelist_record_step end)
include([==[${CMAKE_CURRENT_LIST_DIR}/InstallRecord.cmake]==])")
cmake_language(DEFER CALL install CODE "${bytelist_record_end}")
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -D bytelist_build_dir=${PROJECT_BINARY_DIR}
    -P ${CMAKE_CURRENT_LIST_DIR}/RemoveInstall.cmake
  COMMENT "Removing what cmake --install put in place from ${PROJECT_BINARY_DIR}"
  VERBATIM)
