# Read by cpack for each generator: the Debian and RPM packages get their
# own layouts of the documentation (see the install rules), the tarball the
# plain one. Dates come from the source, as in the build.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_CUSTOM_INSTALL_VARIABLES "BYTELIST_PACKAGE_LAYOUT=deb")
elseif(CPACK_GENERATOR STREQUAL "RPM")
  set(CPACK_CUSTOM_INSTALL_VARIABLES "BYTELIST_PACKAGE_LAYOUT=rpm")
endif()
# A package's install into the staging tree is none of the user's: it keeps
# no record for the uninstall target.
list(APPEND CPACK_CUSTOM_INSTALL_VARIABLES "BYTELIST_PACKAGING=ON")
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_BYTELIST_SOURCE_DATE_EPOCH}")
endif()
