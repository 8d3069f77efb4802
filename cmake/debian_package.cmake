# The Debian packages that scripts/package.sh builds from the Release build: what `cmake --install`
# puts under /usr, stripped, with dependencies computed by dpkg-shlibdeps from the shared libraries
# each links (which needs the `file` utility). One package per install component:
#   pakstow-migrate           the tool, its SQLite module, the manual page and documents
#   pakstow-migrate-postgres  the PostgreSQL module, with libpq
#   pakstow-migrate-mysql     the MySQL/MariaDB module, with MariaDB Connector/C
# so a SQLite-only user installs neither client library.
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
set(CPACK_COMPONENTS_ALL tool postgres mysql)
set(CPACK_DEB_COMPONENT_INSTALL ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION database)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_TOOL_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_DEBIAN_TOOL_PACKAGE_RECOMMENDS "${PROJECT_NAME}-postgres, ${PROJECT_NAME}-mysql")
set(CPACK_DEBIAN_POSTGRES_PACKAGE_NAME ${PROJECT_NAME}-postgres)
set(CPACK_DEBIAN_MYSQL_PACKAGE_NAME ${PROJECT_NAME}-mysql)
foreach(component POSTGRES MYSQL)
  # A module calls into the tool that loads it, so it needs the tool of the very same version.
  set(CPACK_DEBIAN_${component}_PACKAGE_DEPENDS "${PROJECT_NAME} (= ${PROJECT_VERSION})")
endforeach()
string(JOIN "\n" CPACK_DEBIAN_POSTGRES_DESCRIPTION "PostgreSQL support for pakstow-migrate"
  "The dialect module with which pakstow-migrate migrates PostgreSQL databases.")
string(JOIN "\n" CPACK_DEBIAN_MYSQL_DESCRIPTION "MySQL and MariaDB support for pakstow-migrate"
  "The dialect module with which pakstow-migrate migrates MySQL and MariaDB databases.")

include(CPack)
