#pragma once

#include "db/column_info.hpp"
#include "db/statement.hpp"
#include "db/table_spec.hpp"

namespace db::postgres {

/// How a rewrite converts the column's values: not at all, or into the declared type with a cast,
/// either directly or through int (0 and 1 reach boolean only that way).
enum class Conversion { None, Cast, CastThroughInt };

/// The counts of the rows that stand in the way of a rewrite of the column (rowsInTheWayCount): the value converted
/// into the declared type and back into the reported one comes out different; a jsonb target counts
/// duplicate object keys, which jsonb drops; and a column that becomes NOT NULL counts its NULLs.
Statement changedValuesCount(const Syntax& syntax, const TableSpec& table, const ColumnSpec& column,
                             const ColumnInfo& reported, Conversion conversion, bool becomesNotNull);

}  // namespace db::postgres
