#pragma once

#include <source_location>
#include <vector>

#include "db/database.hpp"
#include "db/statement.hpp"
#include "db/table_spec.hpp"

namespace db {

/// The count of the rows of `table` that stand in the way of rewriting `column`: `inTheWay` holds for a
/// row whose NULL the column refuses or whose value the rewrite would change. Answers the two counts
/// refuseChangedValues reads, the NULLs and the other values.
Statement rowsInTheWayCount(const Syntax& syntax, const TableSpec& table, const ColumnSpec& column,
                            const std::string& inTheWay);

/// Runs `count`, whose one row holds two counts for each of `columns` in their order: the rows
/// holding NULL where the column is bound for NOT NULL, and the rows holding a value that a rewrite
/// to the declared type would change. Refuses the rewrite when any count is above zero, naming each
/// such column with its counts. A failing count fails the same way, with the database's error as the
/// cause: the rewrite would have failed on the same conversion.
[[nodiscard]] Result<void> refuseChangedValues(Database& db, const Statement& count, const TableSpec& table,
                                               const std::vector<const ColumnSpec*>& columns,
                                               std::source_location where);

}  // namespace db
