# Cross-building for a row of targets.txt, named by its Debian architecture
# in BYTELIST_TARGET (each cross preset passes its own name): Debian's cross
# compiler for it, and nothing else. cmake/Runtime.cmake takes the rest from
# the row, as it does when a distribution's build names the compilers itself.
if(NOT BYTELIST_TARGET)
  message(FATAL_ERROR "cross.cmake builds for the target BYTELIST_TARGET names: -DBYTELIST_TARGET=DEB")
endif()
# try_compile's projects read this file again, and need the name too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES BYTELIST_TARGET)
include(${CMAKE_CURRENT_LIST_DIR}/Targets.cmake)
bytelist_target(deb ${BYTELIST_TARGET})
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${BYTELIST_TARGET_PROCESSOR})
set(CMAKE_CXX_COMPILER ${BYTELIST_TARGET_TRIPLE}-g++)
