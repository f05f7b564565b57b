# The black-box suite and what it is told of the build it tests. Natively the
# suite is a part of this build (tests/); a cross build configures it as a
# project of its own, built with this machine's compiler, which runs the
# target's programs under the row's emulator.

# strerror's texts, from a helper linked exactly as bytelist is, so the
# tests expect the words of the C library bytelist really uses.
add_executable(bytelist_strerror tests/strerror.cpp)
target_compile_features(bytelist_strerror PRIVATE cxx_std_20)
target_link_libraries(bytelist_strerror PRIVATE bytelist_runtime)

# The install rows make a build of this source of their own: for the same
# target, with the same compilers, emulator and musl, however this build
# was told them (a preset's toolchain file, or dh's cross variables). It
# starts from this cache.
set(own_build "")
set(vars CMAKE_TOOLCHAIN_FILE BYTELIST_TARGET CMAKE_CXX_COMPILER CMAKE_BUILD_TYPE BYTELIST_RUNTIME
  BYTELIST_MUSL_INCLUDE_DIR BYTELIST_MUSL_LIBRARY_DIR BYTELIST_MUSL_COPYRIGHT BYTELIST_MUSL_VERSION)
# Naming the system is what makes a build cross, so only a cross build does.
if(CMAKE_CROSSCOMPILING)
  list(APPEND vars CMAKE_SYSTEM_NAME CMAKE_SYSTEM_PROCESSOR CMAKE_CROSSCOMPILING_EMULATOR)
endif()
foreach(var IN LISTS vars)
  if(DEFINED ${var})
    string(APPEND own_build "set(${var} [==[${${var}}]==] CACHE STRING \"\")\n")
  endif()
endforeach()
file(CONFIGURE OUTPUT own-build.cmake CONTENT "${own_build}")

# What the suite is told of the build it tests, NAME=VALUE each, for it
# to compile in; the emulator, a command line, goes as one string.
list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " emulator)
set(BYTELIST_UNDER_TEST
  BYTELIST_PATH=$<TARGET_FILE:bytelist>
  BYTELIST_STRERROR_PATH=$<TARGET_FILE:bytelist_strerror>
  BYTELIST_EMULATOR=${emulator}
  BYTELIST_RUNTIME=${BYTELIST_RUNTIME}
  BYTELIST_ELF=${BYTELIST_TARGET_ELF}
  BYTELIST_ALIGN=${BYTELIST_TARGET_ALIGN}
  BYTELIST_MALLOC_ARGUMENT=${BYTELIST_TARGET_ARGUMENT}
  BYTELIST_RUNTIME_COPYRIGHT=${BYTELIST_RUNTIME_COPYRIGHT}
  BYTELIST_VERSION=${PROJECT_VERSION}
  BYTELIST_BUILD_DIR=${PROJECT_BINARY_DIR}
  BYTELIST_SOURCE_DIR=${PROJECT_SOURCE_DIR}
  BYTELIST_CMAKE_COMMAND=${CMAKE_COMMAND}
  BYTELIST_OWN_BUILD_CACHE=${PROJECT_BINARY_DIR}/own-build.cmake)
if(CMAKE_CROSSCOMPILING)
  # A project has one C++ compiler, and the suite and GoogleTest are built
  # for this machine: here they are a project of their own, which runs the
  # target's programs under its emulator. Its tests are this build's.
  include(ExternalProject)
  string(REPLACE ";" "|" under_test "${BYTELIST_UNDER_TEST}")
  # The target's flags are for the target's compiler: a distribution's
  # (rpm's -march=armv7-a -mfpu=... for armv7hl) may be no options of this
  # machine's. A cross build that gives its target such flags gives the
  # suite its own here.
  set(BYTELIST_SUITE_CXX_FLAGS "${CMAKE_CXX_FLAGS}" CACHE STRING
    "this machine's compiler's flags for the suite of a cross build; the target's flags unless given")
  # With no download step, ExternalProject globs SOURCE_DIR to see that it
  # is not empty, and a checkout path with [ ] matches nothing; here the
  # source is the tree's own, so there is nothing to download.
  ExternalProject_Add(bytelist_suite
    SOURCE_DIR ${PROJECT_SOURCE_DIR}/tests
    BINARY_DIR ${PROJECT_BINARY_DIR}/tests
    DOWNLOAD_COMMAND ""
    LIST_SEPARATOR |
    CMAKE_ARGS -DBYTELIST_UNDER_TEST=${under_test} -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
      -DCMAKE_CXX_FLAGS=${BYTELIST_SUITE_CXX_FLAGS}
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    DEPENDS bytelist bytelist_strerror)
  # A bracket argument, so that ctest reads the path as it is, $ and all.
  file(WRITE ${PROJECT_BINARY_DIR}/suite.cmake "include([==[${PROJECT_BINARY_DIR}/tests/CTestTestfile.cmake]==] OPTIONAL)\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${PROJECT_BINARY_DIR}/suite.cmake)
else()
  add_subdirectory(tests)
endif()
