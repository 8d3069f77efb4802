# The part of README.md generated from the table models, and the command that rewrites it:
#   cmake --build build --target update-readme
# A docs test fails when the committed README differs from what the table models give.
add_library(store_section STATIC EXCLUDE_FROM_ALL tools/er_diagram.cpp tools/store_section.cpp)
target_include_directories(store_section PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(store_section PUBLIC pakstow_migrations PRIVATE pakstow_postgres warnings)

add_executable(update_store_section EXCLUDE_FROM_ALL tools/update_store_section.cpp)
target_link_libraries(update_store_section PRIVATE store_section warnings)
add_custom_target(update-readme
  COMMAND update_store_section ${CMAKE_CURRENT_SOURCE_DIR}/README.md
  COMMENT "Rewriting the generated part of README.md")
