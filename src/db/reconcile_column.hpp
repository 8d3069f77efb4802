#pragma once

#include <source_location>

#include "db/column_info.hpp"
#include "db/database.hpp"
#include "db/table_spec.hpp"

namespace db {

/// Compares one existing column with its declaration, rewrites it when they differ and repairs
/// its single-column uniqueness.
[[nodiscard]] Result<void> ReconcileColumn(Database& db, const TableSpec& table, const ColumnSpec& column,
                                           const ColumnInfo& info, std::source_location where);

}  // namespace db
