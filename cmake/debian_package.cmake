# The Debian package that scripts/package.sh builds from the Release build: what `cmake --install`
# puts under /usr, the executable stripped, its dependencies computed by dpkg-shlibdeps from the
# shared libraries it links (which needs the `file` utility).
#
# One package for now, made of the component `tool`. Dialect modules get components of their own;
# then CPACK_DEB_COMPONENT_INSTALL ON makes a package of each, named by
# CPACK_DEBIAN_<COMPONENT>_PACKAGE_NAME, with CPACK_COMPONENT_<COMPONENT>_DEPENDS for their order.
set(PAKSTOW_PACKAGE_CONTACT "The pakstow-migrate authors <pakstow-migrate@example.org>"
    CACHE STRING "Maintainer of the Debian package: name <address>")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The pakstow-migrate authors")
set(CPACK_PACKAGE_CONTACT ${PAKSTOW_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "schema migrations for the pakstow metadata store")
# Lines of a Debian description stay within 80 columns.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "pakstow-migrate brings the relational metadata store of the pakstow"
  "package-registry caching proxy to the current schema on PostgreSQL,"
  "MySQL/MariaDB or SQLite, rolls it back, or lists the applied migrations.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL tool)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION database)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
