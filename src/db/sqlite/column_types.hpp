#pragma once

#include <span>
#include <string>

#include "db/table_spec.hpp"
#include "db/type_alias.hpp"

namespace db::sqlite {

/// How SQLite declares a column of this type: "integer PRIMARY KEY AUTOINCREMENT" for a counter key,
/// "text" for every string whatever its size.
std::string columnType(const ColumnType& type);

/// SQLite reports the declared type itself, so there are no aliases.
std::span<const TypeAlias> typeAliases();

}  // namespace db::sqlite
