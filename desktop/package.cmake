# The Debian package (`./reelsmith package`, or `cpack -G DEB` in the build folder), made by
# CPack from the install rules above: the package holds exactly what `cmake --install` lays
# out, under /usr, so there is one description of the layout and no second build. The package
# step then does what Debian asks of a package and not of an install (package/staging.cmake):
# compressed manual pages and changelog, the copyright file, stripped programs.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME reelsmith)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Reelsmith developers <reelsmith@users.noreply.github.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop video converter into small AVI files")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The prefix reaches the install rules as CMAKE_INSTALL_PREFIX with the staging folder as
# DESTDIR, so the menu entry names /usr/bin/reelsmith and not the staging folder.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://github.com/reelsmith/reelsmith")
# Depends from the libraries the programs link (dpkg-shlibdeps); the folder opener and the
# fonts that draw the window's Chinese texts are recommended.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, fonts-wqy-zenhei | fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
file(READ ${CMAKE_CURRENT_LIST_DIR}/package/description CPACK_DEBIAN_PACKAGE_DESCRIPTION)
string(STRIP "${CPACK_DEBIAN_PACKAGE_DESCRIPTION}" CPACK_DEBIAN_PACKAGE_DESCRIPTION)
set(REELSMITH_PACKAGE_DIR ${CMAKE_CURRENT_LIST_DIR}/package)
set(CPACK_PRE_BUILD_SCRIPTS ${REELSMITH_PACKAGE_DIR}/staging.cmake)
# Only what the package's programs need from this tree: `cpack` builds nothing itself
# (`./reelsmith package` builds first), so it can run beside other work in the build folder.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
include(CPack)
