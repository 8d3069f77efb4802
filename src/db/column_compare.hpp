#pragma once

#include <span>
#include <string_view>

#include "db/column_info.hpp"
#include "db/syntax.hpp"
#include "db/table_spec.hpp"

namespace db {

/// The declared type names that count as the same type as a reported one: a declaration that
/// begins with one of them needs no rewrite for its type.
std::span<const std::string_view> typeAliases(DialectKind dialect, std::string_view reportedType);

/// A default text read as a truth value: "1", "t", "T", "TRUE", "true" and "True" are true.
bool truthValue(std::string_view text);

/// Whether a reported default differs from the declared one, compared by the column's value kind.
bool defaultDiffers(ValueKind kind, std::string_view reported, std::string_view declared);

/// Whether an existing column differs from its declaration in type, size, precision, nullability,
/// default or comment, so that it has to be rewritten.
bool columnDiffers(const ColumnSpec& column, const ColumnInfo& info, DialectKind dialect);

/// Whether a column of the reported type can keep it for the declared type `target`.
bool keepsType(DialectKind dialect, std::string_view reportedType, std::string_view target);

}  // namespace db
