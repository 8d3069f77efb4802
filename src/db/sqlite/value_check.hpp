#pragma once

#include <optional>

#include "db/statement.hpp"
#include "db/table_spec.hpp"

namespace db::sqlite {

/// The count of the rows that stand in the way of rebuilding the table with the column's new
/// definition, read from the old table before the copy: NULLs where the column is declared NOT NULL,
/// and values that the new column's type affinity would change. A value survives when the copy, cast
/// back to the value's storage class, equals it exactly: numbers by value, text byte for byte, so
/// '10' into an integer column survives as 10 and '0010' does not; text the affinity leaves alone
/// ('on') survives. Nothing, when the new column can refuse no row.
std::optional<Statement> changedValuesCount(const Syntax& syntax, const TableSpec& table, const ColumnSpec& column);

}  // namespace db::sqlite
