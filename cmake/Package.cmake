# The Debian package, made by CPack's DEB generator from the install rules (scripts/package).
#
# CPack rather than a debian/ folder for dpkg-buildpackage: it packages the build that
# already exists (no second build from a clean tree), takes name and version from project(),
# and there is one set of install rules for `cmake --install` and the package. The
# dependencies come from dpkg-shlibdeps over the programs (SHLIBDEPS).
#
# The install runs with DESTDIR and the prefix /usr (CPACK_SET_DESTDIR), so that the files
# finished at install time (lanvo_install_configured) name /usr paths whatever prefix the
# build was configured with.

# Debian's documentation folder: the copyright file and, for a native package, changelog.gz.
set(docDir ${CMAKE_INSTALL_DATAROOTDIR}/doc/lanvo)
set(stage ${PROJECT_BINARY_DIR}/package-files)
configure_file(${PROJECT_SOURCE_DIR}/resources/debian/copyright.in ${stage}/copyright @ONLY)
execute_process(COMMAND date -u -d "${LANVO_RELEASE_DATE}" -R
                OUTPUT_VARIABLE LANVO_CHANGELOG_DATE OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
configure_file(${PROJECT_SOURCE_DIR}/resources/debian/changelog.in ${stage}/changelog @ONLY)
add_custom_command(OUTPUT ${stage}/changelog.gz
  COMMAND gzip -9n -c ${stage}/changelog > ${stage}/changelog.gz
  DEPENDS ${stage}/changelog
  COMMENT "Compressing the package changelog")
add_custom_target(lanvo-package-files ALL DEPENDS ${stage}/changelog.gz)
install(FILES ${stage}/copyright ${stage}/changelog.gz DESTINATION ${docDir})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lanvo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Lanvo developers")
set(CPACK_PACKAGE_CONTACT "${LANVO_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "find networked video devices and set their addresses")
# CPack puts the summary above this as the synopsis line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Lanvo is the tool installers of networked video devices (cameras, video
encoders) run on a PC in the devices' network. It finds every device by a
UDP broadcast scan and lists it with its name, type and address; it hands
consecutive IPv4 addresses (or DHCP) to the devices you tick, renames them,
makes one blink its LED, shows its snapshot, opens its web page, exports
and prints the list, and can change the PC's own address.
.
This package holds the window (lanvo), the same core for scripts and SSH
sessions (lanvo-cli), and the helper that changes this PC's address through
NetworkManager or iproute2, authorized through polkit (lanvo-netsh).")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${LANVO_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Programs lanvo-netsh runs, not libraries: the shared-library scan cannot see them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pkexec, iproute2")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "network-manager, isc-dhcp-client")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
