#pragma once

#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "db/column_info.hpp"
#include "db/database.hpp"

namespace db::mysql {

/// A column default as information_schema writes it, without its enclosing single quotes. MariaDB
/// writes NULL for a column without default; `mariadb` makes that no default.
std::optional<std::string> cleanDefault(const std::optional<std::string>& columnDefault, bool mariadb);

/// The columns of an existing table, read from information_schema.
[[nodiscard]] Result<std::vector<ColumnInfo>> readColumns(Database& db, std::string_view table,
                                                          std::source_location where);

}  // namespace db::mysql
