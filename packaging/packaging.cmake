# What a user gets from `cmake --install` and from `cpack -G DEB`: the binary
# (installed from src/), its manual page, the udev rule for the adapter and the
# bash completion, all in the "ferrule" component. The package holds that
# component only, so whatever else the tree installs (tests, benchmarks, the
# virtual console) never reaches it.

set(FERRULE_MAN_PAGE ${CMAKE_BINARY_DIR}/ferrule.1.gz)
# -n: no name or time stamp inside, so the same page always packs the same.
add_custom_command(OUTPUT ${FERRULE_MAN_PAGE}
  COMMAND sh -c "gzip -9nc \"$0\" > \"$1\"" ${CMAKE_SOURCE_DIR}/man/ferrule.1 ${FERRULE_MAN_PAGE}
  DEPENDS ${CMAKE_SOURCE_DIR}/man/ferrule.1
  VERBATIM)
add_custom_target(ferrule_man_page ALL DEPENDS ${FERRULE_MAN_PAGE})

install(FILES ${FERRULE_MAN_PAGE} DESTINATION share/man/man1 COMPONENT ferrule)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/70-ferrule.rules DESTINATION lib/udev/rules.d COMPONENT ferrule)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/ferrule.bash-completion
        DESTINATION share/bash-completion/completions RENAME ferrule COMPONENT ferrule)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ferrule)
set(CPACK_PACKAGE_VENDOR "ferrule developers")
set(CPACK_PACKAGE_CONTACT "ferrule developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "drive a PlayStation's resident monitor through an FTDI USB adapter")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Uploads files into console memory, downloads memory, runs PS-EXE programs,"
  "flashes the cartridge, resets the console and saves VRAM as PNG, then can"
  "stay attached as a terminal that serves the console's file requests (PCDRV)"
  "from a host directory.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};ferrule;ferrule;/")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "ferrule developers")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# Named by hand: the binary's only libraries beyond those every Debian system has.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libftdi1-2, liblodepng0")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
include(CPack)
