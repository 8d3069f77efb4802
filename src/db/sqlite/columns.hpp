#pragma once

#include <source_location>
#include <string_view>
#include <vector>

#include "db/column_info.hpp"
#include "db/database.hpp"

namespace db::sqlite {

/// The columns of an existing table, read from its stored definition.
[[nodiscard]] Result<std::vector<ColumnInfo>> readColumns(Database& db, std::string_view table,
                                                          std::source_location where);

}  // namespace db::sqlite
