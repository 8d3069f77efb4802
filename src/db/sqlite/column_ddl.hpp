#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/column_info.hpp"
#include "db/error.hpp"

namespace db::sqlite {

/// One column entry of a stored table definition: an optionally quoted name, white space, the
/// declared type and the rest. No value for an entry of another shape.
std::optional<ColumnInfo> parseColumnEntry(std::string_view entry);

/// The columns of a stored table definition, with the uniqueness and keys of its table constraints.
/// The index definitions are only checked to be CREATE [UNIQUE] INDEX <name> ... ON ...
[[nodiscard]] Result<std::vector<ColumnInfo>> parseStoredColumns(std::string_view tableSql,
                                                                 std::span<const std::string> indexSqls);

}  // namespace db::sqlite
