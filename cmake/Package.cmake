# The Debian package (scripts/package): what `cmake --install` installs, under /usr. Its
# dependencies are the runtime libraries that dpkg-shlibdeps finds the program linked with,
# and Qt's translations; what a session without an X server needs is suggested.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvant)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Quorvant developers")
set(CPACK_PACKAGE_CONTACT "The Quorvant developers <quorvant@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "collects advertisers' contact details from a classified-ads site")
set(CPACK_PACKAGE_DESCRIPTION
  "Quorvant reads the listing pages and ad pages of one classified-ads site and takes each\n"
  "advertiser's company name, e-mail addresses and phone numbers into a table, which it\n"
  "saves as Windows-1251 text or as an .xlsx workbook.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://github.com/quorvant/quorvant)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's own texts (the file dialog, the message boxes' buttons) in Russian: data, which
# dpkg-shlibdeps cannot find, so named here; the libraries it finds are added to it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS qt6-translations-l10n)
# The window is laid out for FreeSans; without it the captions are clipped but the program works.
# It opens on the X server (Qt's xcb plugin is in libqt6gui6), in a Wayland session through
# Xwayland, which Debian's GNOME and KDE sessions have; a compositor without it needs Qt's
# Wayland plugin, recommended so that such a session works too.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-freefont-ttf, qt6-wayland")
include(CPack)
