# The .deb (cpack -G DEB in the build folder). Dependencies come from the binaries
# (dpkg-shlibdeps), the version from project().
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME firmware-upgrade-tool)
set(CPACK_PACKAGE_VENDOR "${FUT_MAKER}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${FUT_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keeps the firmware of IP cameras up to date")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Firmware Upgrade Tool keeps a fleet of IP cameras on a local network up to
date: it keeps a local firmware library synced from the maker's firmware
server, finds the cameras by their broadcast search and by UPnP, and
upgrades the selected cameras in batches. The desktop program lives in the
tray and can start at log-on; firmware-upgrade-cli does the same work from
a terminal.")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${FUT_HOMEPAGE_URL}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own translations of the standard buttons (Yes, No, OK) for the Chinese layouts; the
# Wayland platform plugin for desktops without X11.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, qt6-wayland")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The autostart entry lives in /etc: a conffile, so a local edit survives an upgrade.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/debian/conffiles
     "/etc/xdg/autostart/${FUT_APP_ID}.desktop\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_BINARY_DIR}/debian/conffiles)
include(CPack)
