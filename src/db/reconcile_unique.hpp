#pragma once

#include <source_location>

#include "db/column_info.hpp"
#include "db/database.hpp"
#include "db/table_spec.hpp"

namespace db {

/// Brings the single-column uniqueness of an existing column in line with its declaration: no
/// unique constraint of its own, and its own unique index where it has one.
[[nodiscard]] Result<void> ReconcileUnique(Database& db, const TableSpec& table, const ColumnSpec& column,
                                           const ColumnInfo& info, std::source_location where);

}  // namespace db
