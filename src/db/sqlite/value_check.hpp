#pragma once

#include <string_view>

#include "db/statement.hpp"
#include "db/table_spec.hpp"

namespace db::sqlite {

/// Inside a rebuild, after the copy: the count of the rows of the old table whose value of the
/// column, written by quote(), is found nowhere in the copy. The copy converts a value by the new
/// column's type affinity ('10.50' into an integer column becomes 10.5), and converting again changes
/// nothing, so a row counts exactly when the copy changed its value.
Statement changedValuesCount(const Syntax& syntax, const ColumnSpec& column, std::string_view table,
                             std::string_view copy);

}  // namespace db::sqlite
