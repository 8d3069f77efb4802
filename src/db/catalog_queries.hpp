#pragma once

#include <source_location>
#include <string>
#include <string_view>

#include "db/database.hpp"

namespace db {

/// Existence questions asked of the database's own catalog. A failing query reads as "absent".
bool tableExists(Database& db, std::string_view table, std::source_location where);
bool indexExists(Database& db, std::string_view table, std::string_view index, std::source_location where);
bool constraintExists(Database& db, std::string_view table, std::string_view name, std::source_location where);

/// MySQL: the current database name, found anew by two queries.
[[nodiscard]] Result<std::string> currentDatabase(Database& db, std::source_location where);

/// The schema slot of a catalog query: the schema of a "schema.table" name as a value; else the
/// expression CURRENT_SCHEMA() on PostgreSQL, the current database name as a value on MySQL.
[[nodiscard]] Result<Slot> schemaSlot(Database& db, std::string_view table, std::source_location where);

/// The table name without its "schema." part.
std::string bareTable(std::string_view table);

}  // namespace db
