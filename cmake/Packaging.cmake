# The Linux packages: `cpack -G DEB` in a build folder makes kova_<v>_<arch>.deb
# (the command-line tool and the simulator, no GTK) and
# kova-interface_<v>_<arch>.deb (the dialog program), stripped, from one source.
set(CPACK_PACKAGE_NAME kova-interface)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "KOVA_Interface developers")
set(CPACK_PACKAGE_CONTACT "KOVA_Interface developers <kova-interface@example.org>")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cli gui)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

set(CPACK_DEBIAN_CLI_PACKAGE_NAME kova)
set(CPACK_DEBIAN_CLI_PACKAGE_SECTION utils)
# The first line is the summary; CPack indents the lines after it.
set(CPACK_COMPONENT_CLI_DESCRIPTION "talk to a KOVA temperature and humidity module from the command line
kova lists the serial ports, records every frame a KOVA module sends as text,
JSON lines or CSV, sends the module's requests (output mode, read and write
the target setting) and publishes the readings to an MQTT broker with Home
Assistant discovery (kova publish, and the kova-publish@ service).
kova-sim emulates the module on a pseudo-terminal.")

set(CPACK_DEBIAN_GUI_PACKAGE_NAME kova-interface)
set(CPACK_DEBIAN_GUI_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_GUI_PACKAGE_SUGGESTS kova)
set(CPACK_COMPONENT_GUI_DESCRIPTION "show and set a KOVA temperature and humidity module in a window
KOVA_Interface shows every frame a KOVA module sends over a serial port and
the values it carries (temperature, relative and absolute humidity, dew
point, the target setting), sends the module's three requests, and plots,
counts and records the readings in its monitor window.")
include(CPack)
