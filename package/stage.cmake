# SPDX-License-Identifier: GPL-2.0-or-later
# Run by cpack in the staging tree: manual pages compressed, the changelog added
# compressed, as Debian's policy asks, and the directory where velmor reads
# VELMOR.SYS. A velmor built without one would look for it in /usr/bin.
if(NOT CPACK_VELMOR_SYSTEM_DIR)
  message(FATAL_ERROR " This build has velmor read VELMOR.SYS beside its program, which"
                      " the package puts in /usr/bin: build the package with"
                      " package/build-deb.sh (-DVELMOR_SYSTEM_DIR=/etc/velmor)")
endif()
file(MAKE_DIRECTORY "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_VELMOR_SYSTEM_DIR}")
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
