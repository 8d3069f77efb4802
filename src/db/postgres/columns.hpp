#pragma once

#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "db/column_info.hpp"
#include "db/database.hpp"

namespace db::postgres {

/// A column default as the catalog writes it, read: a sequence or identity makes the column
/// auto-incrementing and leaves it without default; a cast is cut off and quotes trimmed.
struct DefaultReading {
    std::optional<std::string> value;
    bool autoIncrement = false;
};
DefaultReading readDefault(const std::optional<std::string>& columnDefault,
                           const std::optional<std::string>& identityIncrement);

/// The columns of an existing table, read from the catalog.
[[nodiscard]] Result<std::vector<ColumnInfo>> readColumns(Database& db, std::string_view table,
                                                          std::source_location where);

}  // namespace db::postgres
