# What the install tree and the packages carry besides the program, its page
# and LICENSE, and the target "packages", which makes the .deb, the .rpm and
# the .tar.gz of this build with packaging/packages: each by its own format's
# tool, from one staged install. Only the shipped program, linked against
# musl, is packaged: the glibc builds are for comparison.
if(NOT BYTELIST_RUNTIME_COPYRIGHT)
  return()
endif()

# The program is static, so it holds musl's code and GCC's: NOTICE says
# which, from the linker's map of the link, with musl's copyright file as
# the musl linked in has it; the .deb's copyright file, debian/copyright as
# this build fills it in, carries NOTICE in a paragraph of its own.
set(BYTELIST_MAINTAINER "The bytelist developers <maintainers@users.noreply.c-seed-ce443397.example>")
# The map's path is relative to the build directory, where the link runs: a
# $ in an absolute one would reach the linker doubled, as the Makefile
# generator escapes it for make in a command that make does not run.
target_link_options(bytelist PRIVATE "LINKER:-Map=bytelist.map")
set_property(TARGET bytelist APPEND PROPERTY ADDITIONAL_CLEAN_FILES ${PROJECT_BINARY_DIR}/bytelist.map)
add_custom_command(OUTPUT NOTICE packaging/copyright
  COMMAND ${CMAKE_COMMAND} -DMAP=${PROJECT_BINARY_DIR}/bytelist.map -DMUSL_LIB=${musl_lib} -DLIBGCC=${libgcc_a}
    -DPROJECT=${PROJECT_BINARY_DIR} -DNOTICE_IN=${CMAKE_CURRENT_LIST_DIR}/NOTICE.in
    -DCOPYRIGHT_IN=${PROJECT_SOURCE_DIR}/debian/copyright -DNOTICE=${PROJECT_BINARY_DIR}/NOTICE
    -DCOPYRIGHT=${PROJECT_BINARY_DIR}/packaging/copyright "-DRUNTIME_VERSION=${BYTELIST_RUNTIME_VERSION}"
    -DRUNTIME_PACKAGE=${BYTELIST_RUNTIME_PACKAGE} -DRUNTIME_COPYRIGHT=${BYTELIST_RUNTIME_COPYRIGHT}
    -DGCC_VERSION=${CMAKE_CXX_COMPILER_VERSION}
    -P ${CMAKE_CURRENT_LIST_DIR}/Notice.cmake
  DEPENDS bytelist ${CMAKE_CURRENT_LIST_DIR}/Notice.cmake ${CMAKE_CURRENT_LIST_DIR}/NOTICE.in
    ${PROJECT_SOURCE_DIR}/debian/copyright ${BYTELIST_RUNTIME_COPYRIGHT}
  COMMENT "Writing NOTICE from the map of the link"
  VERBATIM)
# cmake/install-rules.cmake installs it beside LICENSE.
add_custom_target(notice ALL DEPENDS NOTICE packaging/copyright)

# The words the .rpm describes the program with, as debian/control does;
# Fedora's summary starts with a capital letter.
set(BYTELIST_SUMMARY "Signed decimal listing of the first bytes of ./tavix")
set(BYTELIST_DESCRIPTION [[bytelist shows what the first bytes of a file hold as the numbers a C
program with a signed char sees: for each byte, its offset and its value
from -128 to 127, one line a byte, in decimal. It is meant for programmers
and testers who check the start of a binary file (a header, a magic
number, a test fixture) and want plain decimal text that other tools and
scripts can read, not a hexadecimal dump.

It reads only the file ./tavix in the current working directory, at most
its first 1024 bytes, with a single read; it takes no options and ignores
any arguments. A file it cannot open or read, and a listing it cannot
write, it reports on standard error, with exit status 1.

The program is statically linked and needs no shared library.]])
# The musl linked in, as the .deb's Static-Built-Using names it: its source
# package and version.
string(REPLACE " " ";" musl_source "${BYTELIST_RUNTIME_VERSION}")
list(GET musl_source 0 musl_name)
list(GET musl_source 1 musl_version)
set(BYTELIST_STATIC_BUILT_USING "${musl_name} (= ${musl_version})")
# debian/rules gives it to dpkg-gencontrol as the substitution variable
# bytelist:Static-Built-Using.
file(CONFIGURE OUTPUT packaging/static-built-using CONTENT "${BYTELIST_STATIC_BUILT_USING}\n")

# The packages' program is stripped once, by cmake --install --strip with
# the strip of the target's own binutils (TRIPLE-strip in a cross build),
# which knows its ELF.
if(NOT CMAKE_STRIP)
  message(FATAL_ERROR "no strip for ${BYTELIST_TARGET_TRIPLE}: install binutils-${BYTELIST_TARGET_TRIPLE}")
endif()

# rpmbuild builds for every architecture of the table, by rpm's names.
bytelist_targets_column(rpm BYTELIST_RPM_ARCHES)
list(JOIN BYTELIST_RPM_ARCHES " " BYTELIST_RPM_ARCHES)

set(out ${PROJECT_BINARY_DIR}/packaging)
# rpmbuild's file, named as rpm's tools require (rpmlint fails the .src.rpm
# otherwise): after the package, with their suffix. packages.conf gives its
# path to the scripts; nothing else names it.
set(BYTELIST_RPM_FILE ${out}/${PROJECT_NAME}.spec)
configure_file(${CMAKE_CURRENT_LIST_DIR}/bytelist.rpm.in ${BYTELIST_RPM_FILE} @ONLY)
# A setting a line: a value that held a line break would end its line.
foreach(value IN ITEMS "${BYTELIST_RPM_FILE}" "${CMAKE_COMMAND}" "${PROJECT_SOURCE_DIR}")
  if(value MATCHES "[\r\n]")
    message(FATAL_ERROR "a path with a line break cannot be packaged: ${value}")
  endif()
endforeach()
configure_file(${CMAKE_CURRENT_LIST_DIR}/packages.conf.in ${out}/packages.conf @ONLY)

add_custom_target(packages
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/packages ${PROJECT_BINARY_DIR}
  DEPENDS bytelist notice
  COMMENT "Making the .deb, the .src.rpm, the .rpm and the .tar.gz in ${PROJECT_BINARY_DIR}/packages"
  VERBATIM)
