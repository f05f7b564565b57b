# Run by cpack after each generator, to put right what CPack leaves to the
# filesystem and the umask, so that the packages are the same bit for bit
# wherever they are made:
# - the .tar.gz lists its members in the order the directory hands them
#   out: it is made again from the same tree with GNU tar, in name order,
#   with fixed owners, modes and dates;
# - the .deb's ar members (debian-binary, control.tar.gz, data.tar.gz) take
#   the modes of CPack's temporary files: they are set to 0644 in place.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.tar\\.gz$")
    set(tree ${CPACK_TEMPORARY_DIRECTORY}/sorted)
    file(REMOVE_RECURSE ${tree})
    file(MAKE_DIRECTORY ${tree})
    execute_process(COMMAND tar -C ${tree} -xzf ${package} COMMAND_ERROR_IS_FATAL ANY)
    file(GLOB top RELATIVE ${tree} ${tree}/*)
    execute_process(
      COMMAND tar -C ${tree} --sort=name --format=gnu --owner=0 --group=0 --numeric-owner
        --mode=u=rwX,go=rX --mtime=@$ENV{SOURCE_DATE_EPOCH} -cf - ${top}
      COMMAND gzip -9n
      OUTPUT_FILE ${package}.sorted
      COMMAND_ERROR_IS_FATAL ANY)
    file(RENAME ${package}.sorted ${package})
    file(REMOVE_RECURSE ${tree})
  elseif(package MATCHES "\\.deb$")
    # After the 8-byte magic, each member has a 60-byte header, its mode at
    # byte 40 (8 octal digits, space-padded) and its size at byte 48, then
    # its data, padded to an even length.
    set(mode ${CPACK_TEMPORARY_DIRECTORY}/ar-mode)
    file(WRITE ${mode} "100644  ")
    file(SIZE ${package} size)
    set(offset 8)
    while(offset LESS size)
      file(READ ${package} header OFFSET ${offset} LIMIT 60)
      string(SUBSTRING "${header}" 48 10 length)
      string(STRIP "${length}" length)
      math(EXPR at "${offset} + 40")
      execute_process(COMMAND dd of=${package} bs=1 seek=${at} conv=notrunc status=none
        INPUT_FILE ${mode} COMMAND_ERROR_IS_FATAL ANY)
      math(EXPR offset "${offset} + 60 + ${length} + ${length} % 2")
    endwhile()
    file(REMOVE ${mode})
  endif()
endforeach()
