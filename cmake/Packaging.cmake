# The Debian package: cpack -G DEB in the build folder makes horavex_VERSION_ARCH.deb, which
# apt-get installs with its dependencies. The library dependencies (Qt 6 Widgets, SQLite,
# fontconfig) come from dpkg-shlibdeps; the Windows-metric fonts the windows are drawn with are
# named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME horavex)
set(CPACK_PACKAGE_VENDOR "Horavex")
set(CPACK_PACKAGE_CONTACT "Horavex developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "keep a log of this machine's sessions")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Horavex keeps a log of the machine's sessions: when each began, who logged in, and when it "
    "ended, or, after a crash or a power cut, the last time it was seen running. It lives in the "
    "system tray. The horavex-reg tool exports and imports its store as text.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wine")
include(CPack)
