# Read by cpack for each generator: the Debian package gets Debian's layout
# of documentation (see the install rules), the tarball the plain one.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_CUSTOM_INSTALL_VARIABLES "BYTELIST_DEBIAN_LAYOUT=ON")
endif()
