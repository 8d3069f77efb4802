#pragma once

#include <source_location>
#include <string_view>

#include "db/database.hpp"
#include "db/table_spec.hpp"

namespace db {

/// Changes an existing column to its declared definition, keeping every row: ALTER COLUMN statements
/// on PostgreSQL, MODIFY COLUMN on MySQL, a table rebuild on SQLite.
[[nodiscard]] Result<void> RewriteColumn(Database& db, const TableSpec& table, std::string_view column,
                                         std::source_location where);

}  // namespace db
