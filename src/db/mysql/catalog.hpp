#pragma once

#include <map>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "db/column_info.hpp"
#include "db/database.hpp"

namespace db::mysql {

/// The current database name, found anew by two queries.
[[nodiscard]] Result<std::string> currentDatabase(Database& db, std::source_location where);

/// The schema slot of a catalog query: the schema of a "schema.table" name, else the current
/// database name, as a value.
[[nodiscard]] Result<Slot> schemaSlot(Database& db, std::string_view table, std::source_location where);

bool tableExists(Database& db, std::string_view table, std::source_location where);
bool indexExists(Database& db, std::string_view table, std::string_view index, std::source_location where);
bool constraintExists(Database& db, std::string_view table, std::string_view name, std::source_location where);

struct IndexInfo {
    bool unique = false;
    std::vector<std::string> columns;  // in index order
};
/// The table's indexes by name, the primary key left out.
[[nodiscard]] Result<std::map<std::string, IndexInfo>> readIndexes(Database& db, std::string_view table,
                                                                  std::source_location where);

/// A column default as information_schema writes it, without its enclosing single quotes. MariaDB
/// writes NULL for a column without default; `mariadb` makes that no default.
std::optional<std::string> cleanDefault(const std::optional<std::string>& columnDefault, bool mariadb);

/// The columns of an existing table, read from information_schema.
[[nodiscard]] Result<std::vector<ColumnInfo>> readColumns(Database& db, std::string_view table,
                                                          std::source_location where);

}  // namespace db::mysql
