#pragma once

#include <source_location>
#include <string_view>

#include "db/database.hpp"

namespace db {

/// Drops a table if it exists, whatever references it: CASCADE on PostgreSQL, foreign-key checks off
/// on MySQL and foreign-key enforcement off on SQLite, both switched back on even when the drop fails.
[[nodiscard]] Result<void> dropTable(Database& db, std::string_view table,
                                     std::source_location where = std::source_location::current());

}  // namespace db
