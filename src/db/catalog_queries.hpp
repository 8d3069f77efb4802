#pragma once

#include <source_location>
#include <string_view>

#include "db/database.hpp"

namespace db {

/// Existence questions asked of the database's own catalog. A failing query reads as "absent".
bool tableExists(Database& db, std::string_view table, std::source_location where);
bool indexExists(Database& db, std::string_view table, std::string_view index, std::source_location where);
bool constraintExists(Database& db, std::string_view table, std::string_view name, std::source_location where);

/// MySQL: the current database name, found anew by two queries.
[[nodiscard]] Result<std::string> currentDatabase(Database& db, std::source_location where);

}  // namespace db
