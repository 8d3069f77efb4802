#pragma once

#include <source_location>
#include <string_view>
#include <vector>

#include "db/column_info.hpp"
#include "db/database.hpp"

namespace db::sqlite {

bool tableExists(Database& db, std::string_view table, std::source_location where);
bool indexExists(Database& db, std::string_view table, std::string_view index, std::source_location where);
/// Whether the table's stored definition names a constraint so, quoted in any of SQLite's ways.
bool constraintExists(Database& db, std::string_view table, std::string_view name, std::source_location where);

/// The columns of an existing table, read from its stored definition.
[[nodiscard]] Result<std::vector<ColumnInfo>> readColumns(Database& db, std::string_view table,
                                                          std::source_location where);

}  // namespace db::sqlite
