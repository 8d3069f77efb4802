#pragma once

#include <source_location>
#include <string_view>

#include "db/database.hpp"
#include "db/table_spec.hpp"

namespace db::sqlite {

/// SQLite adds no constraint to an existing table: the table is rebuilt with it.
[[nodiscard]] Result<void> addForeignKey(Database& db, const ForeignKeySpec& key, std::source_location where);
/// Rebuilds the table with the column's entry replaced by its declared definition.
[[nodiscard]] Result<void> rewriteColumn(Database& db, const TableSpec& table, const ColumnSpec& column,
                                         std::source_location where);
/// Rebuilds the table without the column's own unique constraint when the catalog reports one.
[[nodiscard]] Result<void> repairUniqueness(Database& db, const TableSpec& table, const ColumnSpec& column,
                                            bool reportedUnique, std::source_location where);
/// DROP TABLE IF EXISTS with foreign-key enforcement off, switched back on even when the drop fails.
[[nodiscard]] Result<void> dropTable(Database& db, std::string_view table, std::source_location where);

}  // namespace db::sqlite
