#pragma once

#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "db/column_info.hpp"
#include "db/database.hpp"
#include "db/table_spec.hpp"

namespace db::postgres {

/// The schema slot of a catalog query: the schema of a "schema.table" name as a value, else
/// CURRENT_SCHEMA().
Slot schemaSlot(std::string_view table);

bool tableExists(Database& db, std::string_view table, std::source_location where);
bool indexExists(Database& db, std::string_view table, std::string_view index, std::source_location where);
bool constraintExists(Database& db, std::string_view table, std::string_view name, std::source_location where);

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

/// The column's comment, kept in pg_description.
[[nodiscard]] Result<void> readComment(Database& db, const TableSpec& table, const ColumnSpec& column,
                                       std::source_location where);

}  // namespace db::postgres
