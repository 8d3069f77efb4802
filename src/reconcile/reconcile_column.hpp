#pragma once

#include <source_location>

#include "db/column_info.hpp"
#include "db/database.hpp"
#include "db/table_spec.hpp"

namespace reconcile {

/// Compares one existing column with its declaration, rewrites it when they differ and repairs
/// its single-column uniqueness.
[[nodiscard]] db::Result<void> ReconcileColumn(db::Database& db, const db::TableSpec& table,
                                               const db::ColumnSpec& column, const db::ColumnInfo& info,
                                               std::source_location where);

}  // namespace reconcile
