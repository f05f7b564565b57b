# The one place the version and its release date live is the newest entry of
# debian/changelog, in Debian's format; read before project(), so that
# project() takes the version from it: the upstream part, without the epoch
# and the Debian revision ("1:1.0.0-1+b1" is version 1.0.0, revision 1+b1).
# Sets:
#   BYTELIST_VERSION        the upstream version
#   BYTELIST_REVISION       the Debian revision, which the .rpm takes as its
#                           release
#   BYTELIST_RELEASE_DATE   the entry's day in UTC, YYYY-MM-DD
#   BYTELIST_RELEASE_EPOCH  the entry's time as seconds since 1970, UTC
#   BYTELIST_RPM_CHANGELOG  every entry, as the .rpm's %changelog wants it
#   BYTELIST_SOURCE_DATE_EPOCH  the date of everything the build makes
#
# Debian's own reader, dpkg-parsechangelog, reads it where it is installed:
# whatever entry Debian's tools write (a binNMU's, an UNRELEASED one, a
# team's [ Name ] lines) reads as dpkg reads it. A system without dpkg-dev
# (or -DBYTELIST_DPKG_PARSECHANGELOG=OFF) has the reader below, which takes
# what deb-changelog(5) describes and warns, as dpkg does, of what it does
# not know.
set(BYTELIST_CHANGELOG ${CMAKE_CURRENT_LIST_DIR}/../debian/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${BYTELIST_CHANGELOG})
find_program(BYTELIST_DPKG_PARSECHANGELOG dpkg-parsechangelog
  DOC "Debian's reader of debian/changelog; OFF for the project's own")

# CMake splits a list on ";" except inside [ ], so a line of free text is
# safe as a list element only with the three in other characters, restored
# when the line is used.
string(ASCII 1 semicolon)
string(ASCII 2 open)
string(ASCII 3 close)
function(bytelist_changelog_lines text out)
  string(REPLACE ";" "${semicolon}" text "${text}")
  string(REPLACE "[" "${open}" text "${text}")
  string(REPLACE "]" "${close}" text "${text}")
  string(REPLACE "\n" ";" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
function(bytelist_changelog_restore line out)
  string(REPLACE "${semicolon}" ";" line "${line}")
  string(REPLACE "${open}" "[" line "${line}")
  string(REPLACE "${close}" "]" line "${line}")
  set(${out} "${line}" PARENT_SCOPE)
endfunction()

# The seconds since 1970 of a changelog's date, as deb-changelog(5) gives
# it: "Sun, 20 Dec 2026 12:00:00 +0000", the day of the week optional, as
# dpkg reads it; a full month name and a one-digit hour too, which dpkg
# takes with a warning.
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
function(bytelist_changelog_epoch date out)
  string(REGEX REPLACE "^[A-Za-z]+, *" "" bare "${date}")
  string(REGEX REPLACE " +\\([^()]*\\)$" "" bare "${bare}")
  if(NOT bare MATCHES "^([0-9]?[0-9]) +([A-Za-z]+) +([0-9][0-9][0-9][0-9]) +([0-9]?[0-9]):([0-9][0-9]):([0-9][0-9]) +([+-])([0-9][0-9])([0-9][0-9])$")
    message(FATAL_ERROR "${BYTELIST_CHANGELOG}: \"${date}\" is no date like \"Sun, 20 Dec 2026 12:00:00 +0000\"")
  endif()
  foreach(i RANGE 1 9)
    set(f${i} ${CMAKE_MATCH_${i}})
  endforeach()
  # Two digits each, and a leading 1 before them, keep math() from reading
  # "08" as octal.
  foreach(i 1 4)
    if(f${i} MATCHES "^.$")
      set(f${i} 0${f${i}})
    endif()
  endforeach()
  math(EXPR d "1${f1} - 100")
  math(EXPR hours "1${f4} - 100")
  string(SUBSTRING "${f2}" 0 3 month)
  list(FIND months "${month}" m)
  set(y ${f3})
  if(m LESS 0)
    message(FATAL_ERROR "${BYTELIST_CHANGELOG}: no month ${f2} in \"${date}\"")
  endif()
  # Days since 1970-01-01 of the proleptic Gregorian calendar, counting
  # years from March so that the leap day ends one.
  math(EXPR m "${m} + 1")
  if(m LESS_EQUAL 2)
    math(EXPR y "${y} - 1")
    math(EXPR m "${m} + 9")
  else()
    math(EXPR m "${m} - 3")
  endif()
  math(EXPR days "${y} * 365 + ${y} / 4 - ${y} / 100 + ${y} / 400 + (153 * ${m} + 2) / 5 + ${d} - 1 - 719468")
  math(EXPR offset "(1${f8} - 100) * 3600 + (1${f9} - 100) * 60")
  if(f7 STREQUAL "-")
    math(EXPR offset "0 - ${offset}")
  endif()
  math(EXPR epoch "${days} * 86400 + ${hours} * 3600 + (1${f5} - 100) * 60 + (1${f6} - 100) - ${offset}")
  set(${out} ${epoch} PARENT_SCOPE)
endfunction()

# The entries, newest first, as four lists of the same length: each one's
# version, maintainer, time since 1970, and changes (its lines between the
# header and the trailer, each line's ; [ ] replaced, each line after the
# separator sep, so that no entry's is empty, which a list cannot tell from
# no entry).
string(ASCII 4 sep)
set(entry_versions "")
set(entry_maintainers "")
set(entry_epochs "")
set(entry_changes "")

if(BYTELIST_DPKG_PARSECHANGELOG)
  # Every entry as a paragraph of fields; Changes holds the entry's header,
  # " .", and its lines, each after one blank more.
  execute_process(COMMAND ${BYTELIST_DPKG_PARSECHANGELOG} -l ${BYTELIST_CHANGELOG} --all --format rfc822
    OUTPUT_VARIABLE parsed RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${BYTELIST_DPKG_PARSECHANGELOG} cannot read ${BYTELIST_CHANGELOG}:\n${errors}")
  endif()
  if(NOT errors STREQUAL "")
    message(WARNING "${errors}")
  endif()
  bytelist_changelog_lines("${parsed}\n" lines)
  set(field "")
  foreach(line IN LISTS lines)
    if(line STREQUAL "")
      set(field "")
    elseif(line MATCHES "^([A-Za-z-]+): ?(.*)$")
      set(field ${CMAKE_MATCH_1})
      set(value "${CMAKE_MATCH_2}")
      if(field STREQUAL "Version")
        list(APPEND entry_versions "${value}")
      elseif(field STREQUAL "Maintainer")
        list(APPEND entry_maintainers "${value}")
      elseif(field STREQUAL "Timestamp")
        list(APPEND entry_epochs "${value}")
      elseif(field STREQUAL "Changes")
        list(APPEND entry_changes "${sep}")
        set(header yes)
      endif()
    elseif(field STREQUAL "Changes" AND line MATCHES "^ (.*)$")
      set(value "${CMAKE_MATCH_1}")
      if(header)
        set(header no)
        continue()
      endif()
      if(value STREQUAL ".")
        set(value "")
      endif()
      list(POP_BACK entry_changes changes)
      list(APPEND entry_changes "${changes}${sep}${value}")
    endif()
  endforeach()
else()
  # deb-changelog(5): each entry a header "PACKAGE (VERSION) DISTRIBUTIONS;
  # KEY=VALUE, ...", lines of changes that start with a blank, and a
  # trailer " -- MAINTAINER  DATE"; blank lines anywhere. Where dpkg stops
  # (at "Old Changelog:", or at Emacs' and vim's settings at the end), this
  # stops; another line dpkg warns of and skips, as this does.
  file(READ ${BYTELIST_CHANGELOG} text)
  bytelist_changelog_lines("${text}" lines)
  set(in_entry no)
  foreach(line IN LISTS lines)
    if(line MATCHES "^[A-Za-z0-9][A-Za-z0-9.+-]* \\(([^() \t]+)\\)([ \t]+[A-Za-z0-9.+-]+)+ *${semicolon}")
      if(in_entry)
        message(FATAL_ERROR "${BYTELIST_CHANGELOG}: an entry starts before the last one's trailer: ${line}")
      endif()
      list(APPEND entry_versions "${CMAKE_MATCH_1}")
      list(APPEND entry_changes "${sep}")
      set(in_entry yes)
    elseif(line MATCHES "^ -- (.*<.*>) ?( .*)$")
      if(NOT in_entry)
        message(FATAL_ERROR "${BYTELIST_CHANGELOG}: a trailer with no entry above it: ${line}")
      endif()
      string(STRIP "${CMAKE_MATCH_1}" who)
      string(STRIP "${CMAKE_MATCH_2}" date)
      bytelist_changelog_epoch("${date}" epoch)
      list(APPEND entry_maintainers "${who}")
      list(APPEND entry_epochs ${epoch})
      set(in_entry no)
    elseif(line MATCHES "^(Old Changelog:|Local variables:|vim:|# *vim:)")
      break()
    elseif(line MATCHES "^[ \t]" OR line MATCHES "^[ \t]*$")
      if(in_entry)
        string(STRIP "${line}" stripped)
        list(POP_BACK entry_changes changes)
        if(stripped STREQUAL "")
          list(APPEND entry_changes "${changes}${sep}")
        else()
          list(APPEND entry_changes "${changes}${sep}${line}")
        endif()
      endif()
    else()
      bytelist_changelog_restore("${line}" shown)
      message(WARNING "${BYTELIST_CHANGELOG}: not a line of Debian's changelog format, skipped as dpkg skips it: ${shown}")
    endif()
  endforeach()
  if(in_entry)
    message(FATAL_ERROR "${BYTELIST_CHANGELOG}: its last entry has no trailer")
  endif()
endif()

list(LENGTH entry_versions count)
if(count EQUAL 0)
  message(FATAL_ERROR "${BYTELIST_CHANGELOG} has no entry")
endif()
foreach(list entry_maintainers entry_epochs entry_changes)
  list(LENGTH ${list} n)
  if(NOT n EQUAL count)
    message(FATAL_ERROR "${BYTELIST_CHANGELOG}: ${count} entries, but ${n} of ${list}")
  endif()
endforeach()

# A time since 1970 as string(TIMESTAMP) formats it in UTC: it tells the
# time SOURCE_DATE_EPOCH holds, if set.
function(bytelist_changelog_format epoch format out)
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(caller_epoch $ENV{SOURCE_DATE_EPOCH})
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${epoch})
  string(TIMESTAMP text "${format}" UTC)
  if(DEFINED caller_epoch)
    set(ENV{SOURCE_DATE_EPOCH} ${caller_epoch})
  else()
    unset(ENV{SOURCE_DATE_EPOCH})
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The newest entry's version: an epoch ("1:") and the Debian revision, after
# the last "-", are not upstream's. The source format, 3.0 (quilt), needs a
# revision.
list(GET entry_versions 0 full_version)
list(GET entry_epochs 0 BYTELIST_RELEASE_EPOCH)
if(NOT full_version MATCHES "^([0-9]+:)?(.+)-([^-]+)$")
  message(FATAL_ERROR "${BYTELIST_CHANGELOG}: version ${full_version} has no Debian revision, which the source format 3.0 (quilt) needs")
endif()
set(BYTELIST_VERSION ${CMAKE_MATCH_2})
set(BYTELIST_REVISION ${CMAKE_MATCH_3})
bytelist_changelog_format(${BYTELIST_RELEASE_EPOCH} "%Y-%m-%d" BYTELIST_RELEASE_DATE)

# rpm's entries: "* DAY MAINTAINER - VERSION", a day with no time ("Sun Dec
# 20 2026"), and the lines, Debian's "  * " items as rpm's "- " and
# continuations indented two less; rpm would read a line starting with "*"
# as another entry, and a % as a macro.
set(BYTELIST_RPM_CHANGELOG "")
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  list(GET entry_versions ${i} version)
  list(GET entry_maintainers ${i} who)
  list(GET entry_epochs ${i} epoch)
  list(GET entry_changes ${i} changes)
  bytelist_changelog_format(${epoch} "%a %b %d %Y" day)
  bytelist_changelog_restore("${who}" who)
  string(APPEND BYTELIST_RPM_CHANGELOG "* ${day} ${who} - ${version}\n")
  string(REPLACE "${sep}" ";" changes "${changes}")
  foreach(line IN LISTS changes)
    bytelist_changelog_restore("${line}" line)
    if(line STREQUAL "")
      continue()
    endif()
    # (string(REGEX REPLACE) would take a "^" pattern again after what it
    # took.)
    if(line MATCHES "^  (.*)$")
      set(line "${CMAKE_MATCH_1}")
    elseif(line MATCHES "^\t(.*)$")
      set(line "${CMAKE_MATCH_1}")
    endif()
    if(line MATCHES "^\\*(.*)$")
      set(line "-${CMAKE_MATCH_1}")
    endif()
    string(REPLACE "%" "%%" line "${line}")
    string(APPEND BYTELIST_RPM_CHANGELOG "${line}\n")
  endforeach()
  string(APPEND BYTELIST_RPM_CHANGELOG "\n")
endforeach()
string(REGEX REPLACE "\n+$" "" BYTELIST_RPM_CHANGELOG "${BYTELIST_RPM_CHANGELOG}")

# Every date that goes into the build and the packages is the release's, from
# debian/changelog, unless the caller sets SOURCE_DATE_EPOCH: two builds of
# one tree are the same bit for bit, whoever owns it and whether or not it
# is a git checkout.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(BYTELIST_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  set(BYTELIST_SOURCE_DATE_EPOCH ${BYTELIST_RELEASE_EPOCH})
endif()
