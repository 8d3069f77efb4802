#pragma once

#include <span>
#include <string_view>

#include "db/column_info.hpp"
#include "db/table_spec.hpp"
#include "db/type_alias.hpp"

namespace reconcile {

/// A default text read as a truth value: "1", "t", "T", "TRUE", "true" and "True" are true.
bool truthValue(std::string_view text);

/// Whether a reported default differs from the declared one, compared by the column's value kind.
bool defaultDiffers(db::ValueKind kind, std::string_view reported, std::string_view declared);

/// Whether an existing column differs from its declaration in type, size, precision, nullability,
/// default or comment, so that it has to be rewritten. `aliases` are the dialect's type aliases.
bool columnDiffers(const db::ColumnSpec& column, const db::ColumnInfo& info,
                   std::span<const db::TypeAlias> aliases);

}  // namespace reconcile
