# The manual page, bytelist.1 in the build directory: its footer names the
# version and its release date.
file(READ ${PROJECT_SOURCE_DIR}/doc/bytelist.1 manpage)
string(REGEX REPLACE "(\n\\.TH BYTELIST 1 )[0-9-]+ \"bytelist\"" "\\1${BYTELIST_RELEASE_DATE} \"bytelist ${PROJECT_VERSION}\""
  manpage "${manpage}")
file(CONFIGURE OUTPUT bytelist.1 CONTENT "${manpage}" @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/doc/bytelist.1)
