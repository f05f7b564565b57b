# The one place the version and its release date live is the newest entry of
# debian/changelog, in Debian's format; read before project(), so that
# project() takes the version from it: the upstream part, before the Debian
# revision ("1.0.0-1" is version 1.0.0, revision 1). Sets:
#   BYTELIST_VERSION        the upstream version
#   BYTELIST_REVISION       the Debian revision, which the .rpm takes as its
#                           release
#   BYTELIST_RELEASE_DATE   the entry's day in UTC, YYYY-MM-DD
#   BYTELIST_RELEASE_EPOCH  the entry's time as seconds since 1970, UTC
#   BYTELIST_RPM_CHANGELOG  every entry, as the .rpm's %changelog wants it
#   BYTELIST_SOURCE_DATE_EPOCH  the date of everything the build makes
set(BYTELIST_CHANGELOG ${CMAKE_CURRENT_LIST_DIR}/../debian/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${BYTELIST_CHANGELOG})
file(STRINGS ${BYTELIST_CHANGELOG} lines)

set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
# The seconds since 1970 of a date in the form RFC 5322 gives it:
# "Sun, 20 Dec 2026 12:00:00 +0000".
function(bytelist_changelog_epoch date out)
  if(NOT date MATCHES "^[A-Z][a-z][a-z], ([0-9]?[0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ([0-9][0-9]):([0-9][0-9]):([0-9][0-9]) ([+-])([0-9][0-9])([0-9][0-9])$")
    message(FATAL_ERROR "${BYTELIST_CHANGELOG}: \"${date}\" is no date like \"Sun, 20 Dec 2026 12:00:00 +0000\"")
  endif()
  set(d ${CMAKE_MATCH_1})
  list(FIND months ${CMAKE_MATCH_2} m)
  set(y ${CMAKE_MATCH_3})
  if(m LESS 0)
    message(FATAL_ERROR "${BYTELIST_CHANGELOG}: no month ${CMAKE_MATCH_2} in \"${date}\"")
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
  # The leading 1 keeps math() from reading "08" as octal.
  math(EXPR offset "(1${CMAKE_MATCH_8} - 100) * 3600 + (1${CMAKE_MATCH_9} - 100) * 60")
  if(CMAKE_MATCH_7 STREQUAL "-")
    math(EXPR offset "0 - ${offset}")
  endif()
  math(EXPR epoch "${days} * 86400 + (1${CMAKE_MATCH_4} - 100) * 3600 + (1${CMAKE_MATCH_5} - 100) * 60 + (1${CMAKE_MATCH_6} - 100) - ${offset}")
  set(${out} ${epoch} PARENT_SCOPE)
endfunction()

# Each entry: "NAME (VERSION) DISTRIBUTION; urgency=U", its changes as
# "  * " items, and " -- MAINTAINER  DATE".
set(BYTELIST_RPM_CHANGELOG "")
set(changes "")
set(version "")
foreach(line IN LISTS lines)
  if(line MATCHES "^bytelist \\(([0-9][0-9A-Za-z.+~]*)-([0-9A-Za-z.+~]+)\\) [a-z-]+; urgency=[a-z]+$")
    set(version ${CMAKE_MATCH_1})
    set(revision ${CMAKE_MATCH_2})
    set(changes "")
  elseif(line MATCHES "^  \\* (.*)$")
    string(APPEND changes "- ${CMAKE_MATCH_1}\n")
  elseif(line MATCHES "^    (.*)$")
    string(APPEND changes "  ${CMAKE_MATCH_1}\n")
  elseif(line MATCHES "^ -- (.+)  (.+)$")
    if(version STREQUAL "")
      message(FATAL_ERROR "${BYTELIST_CHANGELOG}: a trailer with no entry above it: ${line}")
    endif()
    set(who ${CMAKE_MATCH_1})
    set(date ${CMAKE_MATCH_2})
    bytelist_changelog_epoch("${date}" epoch)
    if(NOT DEFINED BYTELIST_VERSION)
      set(BYTELIST_VERSION ${version})
      set(BYTELIST_REVISION ${revision})
      set(BYTELIST_RELEASE_EPOCH ${epoch})
      # string(TIMESTAMP) tells the time SOURCE_DATE_EPOCH holds, if set.
      if(DEFINED ENV{SOURCE_DATE_EPOCH})
        set(caller_epoch $ENV{SOURCE_DATE_EPOCH})
      endif()
      set(ENV{SOURCE_DATE_EPOCH} ${epoch})
      string(TIMESTAMP BYTELIST_RELEASE_DATE "%Y-%m-%d" UTC)
      if(DEFINED caller_epoch)
        set(ENV{SOURCE_DATE_EPOCH} ${caller_epoch})
      else()
        unset(ENV{SOURCE_DATE_EPOCH})
      endif()
    endif()
    # rpm's dates have no time: "Sun Dec 20 2026".
    string(REGEX REPLACE "^([A-Z][a-z][a-z]), ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) .*" "\\1 \\3 \\2 \\4" day "${date}")
    string(APPEND BYTELIST_RPM_CHANGELOG "* ${day} ${who} - ${version}-${revision}\n${changes}\n")
    set(version "")
  elseif(NOT line STREQUAL "")
    message(FATAL_ERROR "${BYTELIST_CHANGELOG}: not a line of Debian's changelog format: ${line}")
  endif()
endforeach()
if(NOT DEFINED BYTELIST_VERSION)
  message(FATAL_ERROR "${BYTELIST_CHANGELOG} has no entry")
endif()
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
