# The one place that chooses the C library bytelist runs on and how it is
# linked: the INTERFACE target bytelist_runtime carries it to bytelist and to
# anything that must behave exactly as bytelist does. The tests, GoogleTest
# and every tool stay on the system's toolchain.
#
#   musl-static    static PIE against musl: the shipped program
#   glibc-static   static PIE against glibc, fortified: for comparison
#   glibc-dynamic  against the system's shared glibc: the sanitizer build
#
# For musl-static, where musl is and what the packages say of it are cache
# variables, so that a distribution other than Debian can name its own:
#   BYTELIST_MUSL_INCLUDE_DIR  its headers
#   BYTELIST_MUSL_LIBRARY_DIR  its start files and libc.a
#   BYTELIST_MUSL_COPYRIGHT    its copyright notices and licences, in full
#   BYTELIST_MUSL_VERSION      its version, as its package gives it
# Their defaults are Debian's: the multiarch directories of musl-dev for the
# target, and the copyright file and source version dpkg-query gives for the
# package that holds libc.a. Without dpkg-query and with neither of the last
# two given, bytelist still builds, tests and installs, but without NOTICE
# and without the packages target: the packages go to others, and musl's
# licence asks that its notice go with them. Then set, for what follows:
# BYTELIST_RUNTIME_VERSION ("musl 1.2.3-1"), BYTELIST_RUNTIME_COPYRIGHT
# (the copyright file, empty where unknown) and BYTELIST_RUNTIME_PACKAGE
# (the Debian package, where dpkg-query names one).
set(BYTELIST_RUNTIME musl-static CACHE STRING "C library and linking of bytelist")
# The row of targets.txt this build is for: the one BYTELIST_TARGET names (a
# cross preset does), else the one of the compiler's library directory,
# which tells apart two rows of one processor (two ABIs), else the
# processor's, where the system has no such directories.
include(${CMAKE_CURRENT_LIST_DIR}/Targets.cmake)
if(BYTELIST_TARGET)
  bytelist_target(deb ${BYTELIST_TARGET})
elseif(CMAKE_LIBRARY_ARCHITECTURE)
  bytelist_target(multiarch ${CMAKE_LIBRARY_ARCHITECTURE})
else()
  bytelist_target(processor ${CMAKE_SYSTEM_PROCESSOR})
endif()
# A cross build's tests run the target's programs under the row's emulator,
# unless the caller names one: Debian 12 calls it qemu-ARCH-static, later
# releases qemu-ARCH.
if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR AND NOT BYTELIST_TARGET_EMULATOR STREQUAL "-"
   AND BUILD_TESTING)
  find_program(BYTELIST_EMULATOR NAMES ${BYTELIST_TARGET_EMULATOR}-static ${BYTELIST_TARGET_EMULATOR})
  if(NOT BYTELIST_EMULATOR)
    message(FATAL_ERROR "the tests of a build for ${BYTELIST_TARGET_DEB} run under ${BYTELIST_TARGET_EMULATOR}, "
      "which is missing: install qemu-user-static (Debian 12) or qemu-user, or configure with -DBUILD_TESTING=OFF")
  endif()
  set(CMAKE_CROSSCOMPILING_EMULATOR ${BYTELIST_EMULATOR})
endif()
set_property(CACHE BYTELIST_RUNTIME PROPERTY STRINGS musl-static glibc-static glibc-dynamic)

add_library(bytelist_runtime INTERFACE)
# The program uses nothing of the C++ library, and none of it is linked.
target_compile_options(bytelist_runtime INTERFACE -fno-exceptions -fno-rtti
  -fstack-protector-strong -fstack-clash-protection)
target_link_options(bytelist_runtime INTERFACE -Wl,-z,relro,-z,now -Wl,-z,noexecstack)

if(BYTELIST_RUNTIME STREQUAL "musl-static")
  set(BYTELIST_MUSL_INCLUDE_DIR /usr/include/${BYTELIST_TARGET_MUSL} CACHE PATH "musl's headers")
  set(BYTELIST_MUSL_LIBRARY_DIR /usr/lib/${BYTELIST_TARGET_MUSL} CACHE PATH "musl's start files and libc.a")
  set(musl_include ${BYTELIST_MUSL_INCLUDE_DIR})
  set(musl_lib ${BYTELIST_MUSL_LIBRARY_DIR})
  foreach(file ${musl_include}/stdio.h ${musl_lib}/rcrt1.o ${musl_lib}/crti.o ${musl_lib}/crtn.o ${musl_lib}/libc.a)
    if(NOT EXISTS ${file})
      message(FATAL_ERROR "bytelist links against musl, and ${file} is missing: install the package "
        "musl-dev:${BYTELIST_TARGET_DEB} (apt-get install musl-dev:${BYTELIST_TARGET_DEB}), or name musl's "
        "directories with -DBYTELIST_MUSL_INCLUDE_DIR=... -DBYTELIST_MUSL_LIBRARY_DIR=..., or configure "
        "with -DBYTELIST_RUNTIME=glibc-static.")
    endif()
  endforeach()
  # The compiler's own pieces: the constructor lists' ends and libgcc's helpers.
  foreach(name crtbeginS.o crtendS.o libgcc.a)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${name}
      OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
      message(FATAL_ERROR "${CMAKE_CXX_COMPILER} has no ${name}")
    endif()
    string(MAKE_C_IDENTIFIER ${name} var)
    set(${var} ${path})
  endforeach()
  # The executable holds musl's code, so its packages carry musl's notice and
  # name its version: on Debian both as the package that holds libc.a has
  # them.
  set(musl_package "")
  find_program(BYTELIST_DPKG_QUERY dpkg-query)
  mark_as_advanced(BYTELIST_DPKG_QUERY)
  if(BYTELIST_DPKG_QUERY)
    execute_process(COMMAND ${BYTELIST_DPKG_QUERY} --search ${musl_lib}/libc.a
      OUTPUT_VARIABLE owner OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    string(REGEX MATCH "^[a-z0-9.+-]+(:[a-z0-9]+)?" musl_package "${owner}")
  endif()
  set(musl_copyright "")
  set(musl_version "")
  if(musl_package)
    execute_process(COMMAND ${BYTELIST_DPKG_QUERY} --show "--showformat=\${source:Version}" ${musl_package}
      OUTPUT_VARIABLE musl_version OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    string(REGEX REPLACE ":.*" "" name ${musl_package})
    if(EXISTS /usr/share/doc/${name}/copyright)
      set(musl_copyright /usr/share/doc/${name}/copyright)
    endif()
  endif()
  # What was found is the default, asked again at each configure (an upgraded
  # musl-dev has another version), unless the caller set a value of their own.
  macro(bytelist_musl_default var type found doc)
    if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "${${var}_FOUND}")
      set(${var} "${found}" CACHE ${type} "${doc}" FORCE)
    endif()
    set(${var}_FOUND "${found}" CACHE INTERNAL "")
  endmacro()
  bytelist_musl_default(BYTELIST_MUSL_COPYRIGHT FILEPATH "${musl_copyright}" "musl's copyright notices and licences")
  bytelist_musl_default(BYTELIST_MUSL_VERSION STRING "${musl_version}" "the version of the musl linked in")
  if(BYTELIST_MUSL_COPYRIGHT AND NOT EXISTS "${BYTELIST_MUSL_COPYRIGHT}")
    message(FATAL_ERROR "BYTELIST_MUSL_COPYRIGHT names ${BYTELIST_MUSL_COPYRIGHT}, which is missing")
  endif()
  if(BYTELIST_MUSL_COPYRIGHT AND BYTELIST_MUSL_VERSION)
    set(BYTELIST_RUNTIME_COPYRIGHT ${BYTELIST_MUSL_COPYRIGHT})
    set(BYTELIST_RUNTIME_VERSION "musl ${BYTELIST_MUSL_VERSION}")
  else()
    set(BYTELIST_RUNTIME_COPYRIGHT "")
    message(WARNING "musl's copyright file or version is unknown (no Debian package holds ${musl_lib}/libc.a): "
      "bytelist builds, tests and installs, but makes no NOTICE and no packages. Name both with "
      "-DBYTELIST_MUSL_COPYRIGHT=FILE -DBYTELIST_MUSL_VERSION=VERSION.")
  endif()
  set(BYTELIST_RUNTIME_PACKAGE "${musl_package}")
  target_compile_options(bytelist_runtime INTERFACE -nostdinc -isystem ${musl_include})
  # The start files open the link, ahead of the objects; the libraries and the
  # closing start files follow them, in the order the compiler driver uses.
  # The static PIE is asked of the linker itself: on 32-bit ARM and on MIPS
  # the driver ignores -static-pie and links a dynamic PIE with a loader.
  target_link_options(bytelist_runtime INTERFACE -nostdlib -static "LINKER:-pie,--no-dynamic-linker,-z,text"
    ${musl_lib}/rcrt1.o ${musl_lib}/crti.o ${crtbeginS_o})
  # libgcc's helpers may call into libc (ARM's division raises SIGFPE), so
  # the two are searched until neither needs the other.
  target_link_libraries(bytelist_runtime INTERFACE "$<LINK_GROUP:RESCAN,${musl_lib}/libc.a,${libgcc_a}>"
    ${crtendS_o} ${musl_lib}/crtn.o)
elseif(BYTELIST_RUNTIME STREQUAL "glibc-static")
  # Fortified calls need optimisation to see the buffers' sizes.
  target_compile_options(bytelist_runtime INTERFACE $<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3>)
  target_link_options(bytelist_runtime INTERFACE -static-pie)
elseif(NOT BYTELIST_RUNTIME STREQUAL "glibc-dynamic")
  message(FATAL_ERROR "BYTELIST_RUNTIME is ${BYTELIST_RUNTIME}; it must be musl-static, glibc-static or glibc-dynamic")
endif()
