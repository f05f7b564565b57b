# The targets "format-check", which fails on any source not laid out as
# .clang-format says, and "format", which lays them out so: every C++ source
# of the project's own targets, and the suite's header. Included last, once
# every target is defined.
find_program(BYTELIST_CLANG_FORMAT clang-format)
if(NOT BYTELIST_CLANG_FORMAT)
  return()
endif()
set(files ${PROJECT_SOURCE_DIR}/tests/harness.h)
foreach(target bytelist bytelist_strerror bytelist_test bench_noop bench_printf_alone bench_floor)
  if(TARGET ${target})
    get_target_property(sources ${target} SOURCES)
    get_target_property(dir ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${dir})
      list(APPEND files ${source})
    endforeach()
  endif()
endforeach()
list(REMOVE_DUPLICATES files)
add_custom_target(format-check COMMAND ${BYTELIST_CLANG_FORMAT} --dry-run --Werror ${files}
  COMMENT "Checking the layout of the sources" VERBATIM)
add_custom_target(format COMMAND ${BYTELIST_CLANG_FORMAT} -i ${files}
  COMMENT "Laying out the sources" VERBATIM)
