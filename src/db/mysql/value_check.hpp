#pragma once

#include "db/column_info.hpp"
#include "db/statement.hpp"
#include "db/table_spec.hpp"

namespace db::mysql {

/// The counts of the rows that stand in the way of MODIFY COLUMN to the column's definition
/// (rowsInTheWayCount), those whose value it would change: the
/// value converted to the declared type comes out different (compared as text, length and bytes,
/// when the reported type is a string type), or it is NULL where the column is declared NOT NULL,
/// which a server without strict mode would replace by a value of its own.
Statement changedValuesCount(const Syntax& syntax, const TableSpec& table, const ColumnSpec& column,
                             const ColumnInfo& reported);

}  // namespace db::mysql
