#pragma once

#include <source_location>
#include <string_view>

#include "db/database.hpp"
#include "db/table_spec.hpp"

namespace db::postgres {

/// ALTER TABLE ... ADD; prepared statements are discarded afterwards, since a cached plan fails once
/// its table changed shape.
[[nodiscard]] Result<void> addColumn(Database& db, const TableSpec& table, const ColumnSpec& column,
                                     std::source_location where);
/// CREATE [UNIQUE] INDEX IF NOT EXISTS.
[[nodiscard]] Result<void> createIndex(Database& db, const TableSpec& table, const IndexSpec& index,
                                       std::source_location where);
/// ALTER COLUMN statements for the type, nullability and default that differ.
[[nodiscard]] Result<void> rewriteColumn(Database& db, const TableSpec& table, const ColumnSpec& column,
                                         std::source_location where);
/// Drops the column's own unique constraint when the catalog reports one.
[[nodiscard]] Result<void> repairUniqueness(Database& db, const TableSpec& table, const ColumnSpec& column,
                                            bool reportedUnique, std::source_location where);
/// DROP TABLE IF EXISTS ... CASCADE.
[[nodiscard]] Result<void> dropTable(Database& db, std::string_view table, std::source_location where);

}  // namespace db::postgres
