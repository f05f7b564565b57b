# Reads targets.txt beside this file, whose first row names the fields:
#   bytelist_target(FIELD VALUE) finds the row whose FIELD is VALUE and sets
#   BYTELIST_TARGET_<FIELD> for each of its fields, in the caller's scope;
#   bytelist_targets_column(FIELD OUT) sets OUT to that field of every row,
#   in the table's order.
set(BYTELIST_TARGETS_TABLE ${CMAKE_CURRENT_LIST_DIR}/targets.txt)

# The table's rows, each a list of its cells, in ROWS_OUT (as a list of
# their names, row0 row1 ..., set in the caller's scope), its field names in
# FIELDS_OUT, and where FIELD is among them in KEY_OUT.
macro(bytelist_read_targets field fields_out key_out rows_out)
  file(STRINGS ${BYTELIST_TARGETS_TABLE} _rows REGEX "^[^#]")
  list(FILTER _rows EXCLUDE REGEX "^[ \t]*$")
  list(POP_FRONT _rows _header)
  string(REGEX REPLACE "[ \t]+" ";" ${fields_out} "${_header}")
  list(FIND ${fields_out} ${field} ${key_out})
  if(${key_out} LESS 0)
    message(FATAL_ERROR "${BYTELIST_TARGETS_TABLE} has no field ${field}")
  endif()
  list(LENGTH ${fields_out} _width)
  set(${rows_out} "")
  foreach(_row IN LISTS _rows)
    string(REGEX REPLACE "[ \t]+" ";" _cells "${_row}")
    list(LENGTH _cells _length)
    if(NOT _length EQUAL _width)
      message(FATAL_ERROR "${BYTELIST_TARGETS_TABLE}: this row has ${_length} fields, not ${_width}: ${_row}")
    endif()
    list(LENGTH ${rows_out} _n)
    set(_cells_${_n} "${_cells}")
    list(APPEND ${rows_out} _cells_${_n})
  endforeach()
endmacro()

function(bytelist_target field value)
  bytelist_read_targets(${field} fields key rows)
  foreach(row IN LISTS rows)
    list(GET ${row} ${key} cell)
    if(cell STREQUAL value)
      foreach(name content IN ZIP_LISTS fields ${row})
        string(TOUPPER ${name} name)
        set(BYTELIST_TARGET_${name} "${content}" PARENT_SCOPE)
      endforeach()
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "${BYTELIST_TARGETS_TABLE} has no row whose ${field} is ${value}")
endfunction()

function(bytelist_targets_column field out)
  bytelist_read_targets(${field} fields key rows)
  set(column "")
  foreach(row IN LISTS rows)
    list(GET ${row} ${key} cell)
    list(APPEND column ${cell})
  endforeach()
  set(${out} ${column} PARENT_SCOPE)
endfunction()
