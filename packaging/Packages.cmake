# What the install tree and the packages carry besides the program, its page
# and LICENSE, and how CPack makes the .deb, the .rpm and the .tar.gz. Only
# the shipped program, linked against musl, is packaged: the glibc builds are
# for comparison.
if(NOT BYTELIST_RUNTIME_COPYRIGHT)
  return()
endif()

# The program is static, so it holds musl's code and GCC's runtime objects:
# NOTICE says so, with musl's copyright file as the musl linked in has it.
# The .deb's copyright file carries the same words in a field of its own.
file(READ ${BYTELIST_RUNTIME_COPYRIGHT} runtime_copyright)
string(REGEX REPLACE "\n+$" "" runtime_copyright "${runtime_copyright}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/NOTICE.in NOTICE @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${BYTELIST_RUNTIME_COPYRIGHT})
install(FILES ${PROJECT_BINARY_DIR}/NOTICE DESTINATION ${CMAKE_INSTALL_DOCDIR})

# In a field of a Debian control-style file, every further line is indented,
# and an empty one is a lone dot.
file(READ ${PROJECT_BINARY_DIR}/NOTICE notice)
string(REGEX REPLACE "\n+$" "" notice "${notice}")
string(REPLACE "\n" "\n " notice "${notice}")
# Twice, since two empty lines in a row share a newline a single pass skips.
string(REGEX REPLACE "\n \n" "\n .\n" notice "${notice}")
string(REGEX REPLACE "\n \n" "\n .\n" notice "${notice}")
# musl's holders, from the paragraph of its copyright file that covers all of it.
if(NOT runtime_copyright MATCHES "(^|\n)Files: \\*\nCopyright: ([^\n]*(\n[ \t]+[^\n]*)*)")
  message(FATAL_ERROR "${BYTELIST_RUNTIME_COPYRIGHT} has no paragraph for Files: *")
endif()
string(REGEX REPLACE "\n[ \t]*" "\n           " runtime_holders "           ${CMAKE_MATCH_2}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in copyright @ONLY)

configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in changelog @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/PackageLayout.cmake.in PackageLayout.cmake @ONLY)
install(SCRIPT ${PROJECT_BINARY_DIR}/PackageLayout.cmake)

set(CPACK_PACKAGE_VENDOR "The bytelist developers")
set(CPACK_PACKAGE_CONTACT "The bytelist developers <maintainers@users.noreply.c-seed-ce443397.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "list the first bytes of a file as signed decimal numbers")
set(CPACK_PACKAGE_DESCRIPTION [[bytelist reads at most the first 1024 bytes of the file ./tavix in the
current working directory, with a single read, and prints one line per
byte: its index and its value as a signed 8-bit number, in decimal.
It reports a file it cannot open or read, and a listing it cannot write,
on standard error with exit status 1.
It is one statically linked program that needs no shared library.]])
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB RPM TGZ)
# Each format's own name for the target's architecture, from its row of
# targets.txt, so that the packages of every architecture can sit in one folder.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${BYTELIST_TARGET_DEB})
set(CPACK_RPM_PACKAGE_ARCHITECTURE ${BYTELIST_TARGET_RPM})
set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-Linux-${BYTELIST_TARGET_TARBALL})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
# Both bytelist and musl are under the MIT licence; Fedora marks licence
# texts %license, in /usr/share/licenses.
set(CPACK_RPM_PACKAGE_LICENSE MIT)
set(CPACK_RPM_USER_FILELIST "%license /usr/share/licenses/bytelist/LICENSE"
  "%license /usr/share/licenses/bytelist/NOTICE")
set(CPACK_RPM_PACKAGE_GROUP "Applications/Text")
set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGE_RELOCATABLE OFF)
# Directories every system has belong to the filesystem package, not to us.
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION /usr/share/man /usr/share/man/man1 /usr/share/licenses)
set(CPACK_RPM_CHANGELOG_FILE ${CMAKE_CURRENT_LIST_DIR}/rpm-changelog)
# rpmbuild stamps the build host and time into the header unless told not to.
set(CPACK_RPM_SPEC_MORE_DEFINE [[
%define packager The bytelist developers <maintainers@users.noreply.c-seed-ce443397.example>
%define _buildhost reproducible
%define use_source_date_epoch_as_buildtime 1
%define clamp_mtime_to_source_date_epoch 1
%define _build_id_links none]])
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/CPackProjectConfig.cmake)
# What CPack leaves to the filesystem and the umask is put right after it.
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/PostBuild.cmake)
include(CPack)
