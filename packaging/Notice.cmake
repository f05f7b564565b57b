# Run after bytelist is linked (cmake -P), with -D for each of:
#   MAP        the linker's map of the link (-Wl,-Map)
#   MUSL_LIB   musl's directory, holding its start files and libc.a
#   LIBGCC     the compiler's libgcc.a
#   PROJECT    the project's binary directory, for its own objects
#   NOTICE_IN, COPYRIGHT_IN, NOTICE, COPYRIGHT   the templates and the outputs
#   RUNTIME_VERSION, RUNTIME_PACKAGE, RUNTIME_COPYRIGHT, GCC_VERSION
# Writes NOTICE, and the .deb's copyright file that carries it, naming what
# the map says the link pulled in: each start file, and each member of
# libc.a and of libgcc.a. libgcc is named only where a member of it is in.
file(STRINGS ${MAP} lines)
set(libc_members "")
set(libgcc_members "")
set(musl_start "")
set(gcc_start "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ (]+\\.a)\\(([^)]+)\\)$")
    # "Archive member included to satisfy reference by file": ARCHIVE(MEMBER)
    set(archive ${CMAKE_MATCH_1})
    set(member ${CMAKE_MATCH_2})
    if(archive STREQUAL "${MUSL_LIB}/libc.a")
      list(APPEND libc_members ${member})
    elseif(archive STREQUAL LIBGCC)
      list(APPEND libgcc_members ${member})
    else()
      message(FATAL_ERROR "${MAP}: the link pulled in ${archive}(${member}), which NOTICE knows nothing of")
    endif()
  elseif(line MATCHES "^LOAD (.+\\.o)$")
    set(object ${CMAKE_MATCH_1})
    get_filename_component(name ${object} NAME)
    get_filename_component(dir ${object} DIRECTORY)
    # The project's own objects are under PROJECT: a path compared as a
    # string, never read as a pattern.
    string(FIND "${object}" "${PROJECT}/" at)
    if(dir STREQUAL MUSL_LIB)
      list(APPEND musl_start ${name})
    elseif(IS_ABSOLUTE "${object}" AND NOT at EQUAL 0)
      list(APPEND gcc_start ${name})
    endif()
  endif()
endforeach()
if(NOT libc_members OR NOT musl_start)
  message(FATAL_ERROR "${MAP} shows no member of ${MUSL_LIB}/libc.a or no start file of musl: not the map of a link against musl")
endif()

# words VAR ITEM...: the items, joined by ", " and wrapped below 72 columns
# with an indent of four.
function(words out)
  set(text "   ")
  set(width 3)
  foreach(item IN LISTS ARGN)
    string(LENGTH "${item}" length)
    math(EXPR next "${width} + ${length} + 2")
    if(next GREATER 72)
      string(APPEND text "\n   ")
      set(width 3)
      math(EXPR next "${width} + ${length} + 2")
    endif()
    string(APPEND text " ${item},")
    set(width ${next})
  endforeach()
  string(REGEX REPLACE ",$" "" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
list(REMOVE_DUPLICATES libc_members)
list(LENGTH libc_members libc_count)
words(libc_members ${libc_members})
list(JOIN musl_start ", " musl_start)
list(JOIN gcc_start ", " gcc_start)
if(libgcc_members)
  list(REMOVE_DUPLICATES libgcc_members)
  words(libgcc_list ${libgcc_members})
  set(libgcc ",\n  and, of its helper routines, these members of libgcc.a:\n${libgcc_list}")
else()
  set(libgcc "")
endif()

if(RUNTIME_PACKAGE)
  set(runtime_package ", as Debian's package ${RUNTIME_PACKAGE}\n  builds it")
else()
  set(runtime_package "")
endif()
file(READ ${RUNTIME_COPYRIGHT} runtime_copyright)
string(REGEX REPLACE "\n+$" "" runtime_copyright "${runtime_copyright}")
configure_file(${NOTICE_IN} ${NOTICE} @ONLY)

# The .deb's copyright file is debian/copyright with NOTICE appended as the
# text of a License: musl paragraph. In a field of a Debian control-style
# file every further line is indented, and an empty one is a lone dot.
# Twice, since two empty lines in a row share a newline a single pass
# skips.
file(READ ${NOTICE} notice)
string(REGEX REPLACE "\n+$" "" notice "${notice}")
string(REPLACE "\n" "\n " notice "${notice}")
string(REGEX REPLACE "\n \n" "\n .\n" notice "${notice}")
string(REGEX REPLACE "\n \n" "\n .\n" notice "${notice}")
file(READ ${COPYRIGHT_IN} copyright)
string(REGEX REPLACE "\n+$" "" copyright "${copyright}")
string(APPEND copyright "\n\nLicense: musl\n ${notice}\n")
file(WRITE ${COPYRIGHT} "${copyright}")
