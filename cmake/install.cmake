# What `cmake --install` puts in place: the executable and its modules, its manual page and its
# documents. The components are the Debian packages: `tool`, `postgres` and `mysql`.
include(GNUInstallDirs)

install(TARGETS ${PROJECT_NAME} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
# The tool looks for its modules in lib/pakstow-migrate beside its own bin/ folder. SQLite, the
# embedded default, comes with the tool; the two server dialects are packages of their own.
set(PAKSTOW_MODULE_DIR lib/${PROJECT_NAME})
install(TARGETS pakstow_sqlite_module LIBRARY DESTINATION ${PAKSTOW_MODULE_DIR} COMPONENT tool)
install(TARGETS pakstow_postgres_module LIBRARY DESTINATION ${PAKSTOW_MODULE_DIR} COMPONENT postgres)
install(TARGETS pakstow_mysql_module LIBRARY DESTINATION ${PAKSTOW_MODULE_DIR} COMPONENT mysql)

# The manual page carries the version and names the folders under CMAKE_INSTALL_PREFIX (configure
# with the prefix you install to: `cmake --install --prefix` cannot change it afterwards); man reads
# it compressed, as Debian ships every manual page.
find_program(GZIP_PROGRAM gzip REQUIRED)
configure_file(man/${PROJECT_NAME}.1.in man/${PROJECT_NAME}.1 @ONLY)
add_custom_command(
  OUTPUT man/${PROJECT_NAME}.1.gz
  COMMAND ${GZIP_PROGRAM} -9 --no-name --force --keep ${PROJECT_NAME}.1
  DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/man/${PROJECT_NAME}.1
  WORKING_DIRECTORY man
  COMMENT "Compressing the manual page")
add_custom_target(man_page ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/man/${PROJECT_NAME}.1.gz)
# Building only the tool builds its manual page too, so that `cmake --install` finds it.
add_dependencies(${PROJECT_NAME} man_page)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/man/${PROJECT_NAME}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tool)

# copyright is the form Debian looks for beside every package's documents.
install(FILES README.md LICENSE packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT tool)
