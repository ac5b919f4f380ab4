# Run by cpack in the staging tree: manual pages compressed, the changelog added
# compressed, as Debian's policy asks.
file(GLOB_RECURSE pages "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/man/man1/*.1")
foreach(page ${pages})
  execute_process(COMMAND gzip -9nf ${page} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
file(GLOB_RECURSE readmes "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/doc/velmor/README.md")
foreach(readme ${readmes})
  get_filename_component(doc ${readme} DIRECTORY)
  file(COPY_FILE ${CPACK_VELMOR_CHANGELOG} ${doc}/changelog)
  execute_process(COMMAND gzip -9nf ${doc}/changelog COMMAND_ERROR_IS_FATAL ANY)
endforeach()
