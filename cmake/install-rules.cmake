# What `cmake --install` puts in place: the program, its manual page, the
# licence and the notice, and the target "uninstall", which takes away again
# what the installs from this build put in place.
#
# Around the install rules run two scripts of their own: install-start.cmake
# first, install-end.cmake last (the order of the rules below is the order
# they run in). They learn what they need of this build from
# install-settings.cmake, which configure writes here and the install reads
# before them. CMake's own install_manifest.txt cannot serve the uninstall:
# it names no directory, and the packages' install into their staging tree
# overwrites it. So the install keeps a record of its own, install_record.txt.
include(GNUInstallDirs)

# Every directory the install puts a file in.
set(BYTELIST_INSTALL_DIRS ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_MANDIR}/man1 ${CMAKE_INSTALL_DOCDIR})
set(BYTELIST_INSTALL_PROGRAM ${CMAKE_INSTALL_BINDIR}/bytelist)
set(BYTELIST_INSTALL_RECORD ${PROJECT_BINARY_DIR}/install_record.txt)
configure_file(${CMAKE_CURRENT_LIST_DIR}/install-settings.cmake.in ${PROJECT_BINARY_DIR}/install-settings.cmake @ONLY)

install(SCRIPT ${PROJECT_BINARY_DIR}/install-settings.cmake)
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/install-start.cmake)
# As a program rather than a target: CMake would strip a target with no
# options, and install-end.cmake strips it the way the packages need.
install(PROGRAMS $<TARGET_FILE:bytelist> DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_BINARY_DIR}/bytelist.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(TARGET notice)
  install(FILES ${PROJECT_BINARY_DIR}/NOTICE DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/install-end.cmake)

add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -D BYTELIST_INSTALL_RECORD=${BYTELIST_INSTALL_RECORD}
    -P ${CMAKE_CURRENT_LIST_DIR}/uninstall.cmake
  COMMENT "Removing what cmake --install put in place from ${PROJECT_BINARY_DIR}"
  VERBATIM)
