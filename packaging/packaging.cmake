# What a user gets from `cmake --install` and from `cpack -G DEB`: the binary
# (installed from src/), its manual page, the udev rule for the adapter, the bash, zsh
# and fish completions and the copyright notice, all in the "ferrule" component. The package
# holds that component and its own Debian files (the changelog and lintian's
# overrides, in the "debian" component) only, so whatever else the tree installs
# (tests, benchmarks, the virtual console) never reaches it.

set(FERRULE_MAINTAINER "ferrule developers <maintainers@ferrule.invalid>")

# -n: no name or time stamp inside, so the same file always packs the same.
function(ferrule_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND sh -c "gzip -9nc \"$0\" > \"$1\"" ${source} ${output}
    DEPENDS ${source}
    VERBATIM)
endfunction()
set(FERRULE_MAN_PAGE ${CMAKE_BINARY_DIR}/ferrule.1.gz)
set(FERRULE_CHANGELOG ${CMAKE_BINARY_DIR}/changelog.Debian.gz)
ferrule_gzip(${CMAKE_SOURCE_DIR}/man/ferrule.1 ${FERRULE_MAN_PAGE})
ferrule_gzip(${CMAKE_SOURCE_DIR}/packaging/changelog ${FERRULE_CHANGELOG})
add_custom_target(ferrule_packaged_docs ALL DEPENDS ${FERRULE_MAN_PAGE} ${FERRULE_CHANGELOG})

# The copyright file in Debian's machine-readable form, made from LICENSE so that the
# two cannot drift apart: its copyright line, then its terms as the License field's
# continuation lines (indented by a space, an empty line written as ".").
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/LICENSE)
file(READ ${CMAKE_SOURCE_DIR}/LICENSE licence)
if(NOT licence MATCHES "Copyright \\(c\\) ([^\n]+)\n\n(.+)$")
  message(FATAL_ERROR "LICENSE: no \"Copyright (c) ...\" line followed by the terms")
endif()
set(FERRULE_COPYRIGHT "${CMAKE_MATCH_1}")
string(STRIP "${CMAKE_MATCH_2}" terms)
string(REPLACE "\n\n" "\n.\n" terms "${terms}")
string(REPLACE "\n" "\n " FERRULE_LICENCE_TERMS " ${terms}")
configure_file(${CMAKE_SOURCE_DIR}/packaging/copyright.in ${CMAKE_BINARY_DIR}/copyright @ONLY)

install(FILES ${FERRULE_MAN_PAGE} DESTINATION share/man/man1 COMPONENT ferrule)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/70-ferrule.rules DESTINATION lib/udev/rules.d COMPONENT ferrule)
# Written at build time from the option table (tools/completions), each where Debian's
# bash-completion, zsh and fish look for a package's completions.
set(FERRULE_COMPLETIONS_DIR ${CMAKE_BINARY_DIR}/completions)
install(FILES ${FERRULE_COMPLETIONS_DIR}/ferrule DESTINATION share/bash-completion/completions
        COMPONENT ferrule)
install(FILES ${FERRULE_COMPLETIONS_DIR}/_ferrule DESTINATION share/zsh/vendor-completions
        COMPONENT ferrule)
install(FILES ${FERRULE_COMPLETIONS_DIR}/ferrule.fish DESTINATION share/fish/vendor_completions.d
        COMPONENT ferrule)
install(FILES ${CMAKE_BINARY_DIR}/copyright DESTINATION share/doc/ferrule COMPONENT ferrule)
install(FILES ${FERRULE_CHANGELOG} DESTINATION share/doc/ferrule COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/ferrule.lintian-overrides
        DESTINATION share/lintian/overrides RENAME ferrule COMPONENT debian EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ferrule)
set(CPACK_PACKAGE_VENDOR "ferrule developers")
set(CPACK_PACKAGE_CONTACT "${FERRULE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "drive a PlayStation's resident monitor through an FTDI USB adapter")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Uploads files into console memory, downloads memory, runs PS-EXE programs,"
  "flashes the cartridge, resets the console and saves VRAM as PNG, then can"
  "stay attached as a terminal that serves the console's file requests (PCDRV)"
  "from a host directory.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_CMAKE_PROJECTS
  "${CMAKE_BINARY_DIR};ferrule;ferrule;/"
  "${CMAKE_BINARY_DIR};ferrule;debian;/")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The Debian revision: the packaging's own changes, counted in packaging/changelog.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${FERRULE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# Depends as dpkg-shlibdeps works it out from the libraries the binary links.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Without it bash never loads its completion file; zsh and fish load theirs themselves.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS bash-completion)
include(CPack)
