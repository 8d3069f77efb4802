#pragma once

#include <source_location>

#include "db/database.hpp"
#include "db/table_spec.hpp"

namespace db {

/// Runs `count`, a count(*) of the rows whose value of `column` a rewrite to its declared type would
/// change, and refuses the rewrite when it finds any. A failing count fails the same way, with the
/// database's error as the cause: the rewrite would have failed on the same conversion.
[[nodiscard]] Result<void> refuseChangedValues(Database& db, const Statement& count, const TableSpec& table,
                                               const ColumnSpec& column, std::source_location where);

}  // namespace db
