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
# the musl linked in has it; the .deb's copyright file carries NOTICE in a
# paragraph of its own.
set(BYTELIST_MAINTAINER "The bytelist developers <maintainers@users.noreply.c-seed-ce443397.example>")
# Named relative to the directory the link runs in, this one's: the
# generator would write a $ of an absolute path as make's $$.
target_link_options(bytelist PRIVATE "LINKER:-Map=bytelist.map")
set_property(TARGET bytelist APPEND PROPERTY ADDITIONAL_CLEAN_FILES ${PROJECT_BINARY_DIR}/bytelist.map)
add_custom_command(OUTPUT NOTICE packaging/copyright
  COMMAND ${CMAKE_COMMAND} -DMAP=${PROJECT_BINARY_DIR}/bytelist.map -DMUSL_LIB=${musl_lib} -DLIBGCC=${libgcc_a}
    -DPROJECT=${PROJECT_BINARY_DIR} -DNOTICE_IN=${CMAKE_CURRENT_LIST_DIR}/NOTICE.in
    -DCOPYRIGHT_IN=${CMAKE_CURRENT_LIST_DIR}/copyright.in -DNOTICE=${PROJECT_BINARY_DIR}/NOTICE
    -DCOPYRIGHT=${PROJECT_BINARY_DIR}/packaging/copyright "-DRUNTIME_VERSION=${BYTELIST_RUNTIME_VERSION}"
    -DRUNTIME_PACKAGE=${BYTELIST_RUNTIME_PACKAGE} -DRUNTIME_COPYRIGHT=${BYTELIST_RUNTIME_COPYRIGHT}
    -DGCC_VERSION=${CMAKE_CXX_COMPILER_VERSION} "-DMAINTAINER=${BYTELIST_MAINTAINER}"
    -P ${CMAKE_CURRENT_LIST_DIR}/Notice.cmake
  DEPENDS bytelist ${CMAKE_CURRENT_LIST_DIR}/Notice.cmake ${CMAKE_CURRENT_LIST_DIR}/NOTICE.in
    ${CMAKE_CURRENT_LIST_DIR}/copyright.in ${BYTELIST_RUNTIME_COPYRIGHT}
  COMMENT "Writing NOTICE from the map of the link"
  VERBATIM)
add_custom_target(notice ALL DEPENDS NOTICE packaging/copyright)
install(FILES ${PROJECT_BINARY_DIR}/NOTICE DESTINATION ${CMAKE_INSTALL_DOCDIR})

# In a field of a Debian control-style file every further line is indented,
# and an empty one is a lone dot.
function(bytelist_field_lines text out)
  string(REGEX REPLACE "\n+$" "" text "${text}")
  string(REPLACE "\n" "\n " text "${text}")
  # Twice, since two empty lines in a row share a newline a single pass skips.
  string(REGEX REPLACE "\n \n" "\n .\n" text "${text}")
  string(REGEX REPLACE "\n \n" "\n .\n" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The words both packages describe the program with.
set(BYTELIST_SUMMARY "List the first bytes of a file as signed decimal numbers")
set(BYTELIST_DESCRIPTION [[bytelist reads at most the first 1024 bytes of the file ./tavix in the
current working directory, with a single read, and prints one line per
byte: its index and its value as a signed 8-bit number, in decimal.
It reports a file it cannot open or read, and a listing it cannot write,
on standard error with exit status 1.
It is one statically linked program that needs no shared library.]])
bytelist_field_lines("${BYTELIST_DESCRIPTION}" description)
# The musl linked in, as the .deb's Static-Built-Using names it: its source
# package and version.
string(REPLACE " " ";" musl_source "${BYTELIST_RUNTIME_VERSION}")
list(GET musl_source 0 musl_name)
list(GET musl_source 1 musl_version)
set(BYTELIST_STATIC_BUILT_USING "${musl_name} (= ${musl_version})")
# packaging/packages measures the staged tree and fills this in.
set(BYTELIST_INSTALLED_SIZE "@BYTELIST_INSTALLED_SIZE@")

# The packages' program is stripped once, by the strip of the target's own
# binutils (TRIPLE-strip in a cross build), which knows its ELF.
if(NOT CMAKE_STRIP)
  message(FATAL_ERROR "no strip for ${BYTELIST_TARGET_TRIPLE}: install binutils-${BYTELIST_TARGET_TRIPLE}")
endif()

set(out ${PROJECT_BINARY_DIR}/packaging)
configure_file(${CMAKE_CURRENT_LIST_DIR}/control.in ${out}/control @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/rpm.in ${out}/rpm @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/packages.conf.in ${out}/packages.conf @ONLY)

add_custom_target(packages
  COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/packages ${PROJECT_BINARY_DIR}
  DEPENDS bytelist notice
  COMMENT "Making the .deb, the .rpm and the .tar.gz in ${PROJECT_BINARY_DIR}/packages"
  VERBATIM)
