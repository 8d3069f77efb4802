#pragma once

#include <source_location>
#include <string_view>

#include "db/database.hpp"
#include "db/table_spec.hpp"

namespace db::mysql {

/// ALTER TABLE ... ADD; a key or auto-increment column also becomes the primary key in the same
/// statement, which MySQL requires of an auto-increment column.
[[nodiscard]] Result<void> addColumn(Database& db, const TableSpec& table, const ColumnSpec& column,
                                     std::source_location where);
/// ALTER TABLE ... MODIFY COLUMN with the full definition.
[[nodiscard]] Result<void> rewriteColumn(Database& db, const TableSpec& table, const ColumnSpec& column,
                                         std::source_location where);
/// MySQL reports a column unique whenever a unique index starts with it: drops the other unique
/// indexes of the column alone and its own unique constraint, and creates its own unique index.
[[nodiscard]] Result<void> repairUniqueness(Database& db, const TableSpec& table, const ColumnSpec& column,
                                            bool reportedUnique, std::source_location where);
/// DROP TABLE IF EXISTS with foreign-key checks off, switched back on even when the drop fails.
[[nodiscard]] Result<void> dropTable(Database& db, std::string_view table, std::source_location where);

}  // namespace db::mysql
