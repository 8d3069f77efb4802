#pragma once

#include <source_location>
#include <vector>

#include "db/column_info.hpp"
#include "db/database.hpp"
#include "db/table_spec.hpp"

namespace db {

/// The columns of an existing table as the database reports them.
[[nodiscard]] Result<std::vector<ColumnInfo>> ReadColumns(Database& db, const TableSpec& table,
                                                          std::source_location where);

}  // namespace db
