# SPDX-License-Identifier: GPL-2.0-or-later
# The Debian package (package/build-deb.sh): what lintian asks of a package, and what
# it holds. Included from the top-level CMakeLists after every program's folder, so
# the description names only the programs that are built.

# A build directory may still hold the old placeholder at localhost, which Debian
# refuses.
if(VELMOR_PACKAGE_CONTACT MATCHES "@localhost>?$")
  unset(VELMOR_PACKAGE_CONTACT CACHE)
endif()
set(VELMOR_PACKAGE_CONTACT "Velmor maintainers <velmor-maintainers@users.noreply.github.com>"
    CACHE STRING "Maintainer field of the Debian package (name <address>)")

# An example configuration in the documentation: velmorcfg init, every keyword
# explained, only the essentials on.
set(VELMOR_EXAMPLE_CFG ${CMAKE_BINARY_DIR}/package/velmor.cfg)
add_custom_command(OUTPUT ${VELMOR_EXAMPLE_CFG}
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/package
                   COMMAND sh -c "\"$0\" init > \"$1\"" $<TARGET_FILE:velmorcfg>
                           ${VELMOR_EXAMPLE_CFG}
                   DEPENDS velmorcfg COMMENT "Writing the example configuration" VERBATIM)
add_custom_target(velmor_example_cfg ALL DEPENDS ${VELMOR_EXAMPLE_CFG})
install(FILES ${VELMOR_EXAMPLE_CFG} DESTINATION share/doc/velmor/examples)
# The Debian setup of the README: crashmail's two configurations and the session
# script that binkd starts.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/examples/crashmail-toss.prefs
              ${CMAKE_CURRENT_LIST_DIR}/examples/crashmail-scan.prefs
              ${CMAKE_CURRENT_LIST_DIR}/examples/ftn-session
        DESTINATION share/doc/velmor/examples)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION share/doc/velmor)

set(VELMOR_PACKAGE_PROGRAMS "velmorcfg writes its configuration")
if(TARGET ra2vlm)
  string(APPEND VELMOR_PACKAGE_PROGRAMS "; ra2vlm adds birthday\nreminders for the users of a BBS user base")
endif()

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "velmor")
set(CPACK_PACKAGE_CONTACT "${VELMOR_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "FidoNet netmail tracker with nodelist checks")
set(CPACK_PACKAGE_DESCRIPTION
    "velmor works through the netmail area of a FidoNet node or point after every
mail session: it checks addresses against its compiled nodelist, returns
undeliverable mail, cleans and tracks transit mail and logs every action.
${VELMOR_PACKAGE_PROGRAMS}.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_PACKAGE_SECTION "net")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Compressed manual pages and the changelog, and the directory of VELMOR.SYS, put in
# the staging tree before packing; a build without that directory is refused there.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/stage.cmake)
set(CPACK_VELMOR_SYSTEM_DIR "${VELMOR_SYSTEM_DIR}")
set(CPACK_VELMOR_CHANGELOG ${CMAKE_BINARY_DIR}/package/changelog)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${CPACK_VELMOR_CHANGELOG} @ONLY)
include(CPack)
