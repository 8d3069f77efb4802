#pragma once

#include <optional>
#include <string>

#include "db/column_info.hpp"
#include "db/statement.hpp"
#include "db/table_spec.hpp"

namespace db::postgres {

/// The count of the rows whose value a rewrite of the column would change: `conversion`, the
/// rewrite's USING expression (none when the type stays), turned back into the reported type comes
/// out different; a jsonb target counts duplicate object keys, which jsonb drops; and a column that
/// becomes NOT NULL counts its NULLs.
Statement changedValuesCount(const Syntax& syntax, const TableSpec& table, const ColumnSpec& column,
                             const ColumnInfo& reported, const std::optional<std::string>& conversion,
                             bool becomesNotNull);

}  // namespace db::postgres
