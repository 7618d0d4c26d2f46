# The Debian package (cpack -G DEB from the build folder): everything `cmake --install` puts in
# place, under /usr. Library dependencies are read off the binaries by dpkg-shlibdeps; what the
# binaries cannot tell is listed: the QML modules the interface imports, Qt's window system
# plug-ins (X11 in qt6-qpa-plugins, Wayland in qt6-wayland), and the strongSwan
# pieces the tunnel needs (charon under systemd, its VICI plug-in, EAP-MSCHAPv2 and EAP-Identity,
# the OpenSSL crypto plug-in).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veln-vpn)
set(CPACK_PACKAGE_VENDOR Quorvix)
set(CPACK_PACKAGE_CONTACT "Quorvix <support@velnvpn.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Veln VPN desktop client (IKEv2 through strongSwan)")
# The extended description: Debian shows it as it stands, so no line is longer than 79 characters
# (dpkg adds a space in front of each).
set(CPACK_PACKAGE_DESCRIPTION
  "Sign in, pick a server from the service's catalogue and connect through an\n\
IKEv2 + EAP tunnel that strongSwan's charon runs. Status and time connected\n\
in the window and the tray.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://velnvpn.com")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "qml6-module-qtquick, qml6-module-qtquick-controls, qml6-module-qtquick-templates, qml6-module-qtquick-layouts, \
qml6-module-qtquick-shapes, qml6-module-qtquick-window, qml6-module-qtqml, qml6-module-qtqml-workerscript, \
qml6-module-qt5compat-graphicaleffects, qt6-qpa-plugins, qt6-wayland, \
charon-systemd | strongswan-charon, strongswan-swanctl, libcharon-extauth-plugins, libcharon-extra-plugins, \
libstrongswan-standard-plugins")
# The one file under /etc (charon-nm's retransmits): the administrator's to change.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/conffiles)
# The keychain (Secret Service) the session is kept in.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnome-keyring | kwalletmanager")
include(CPack)
