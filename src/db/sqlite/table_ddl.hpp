#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/error.hpp"

namespace db::sqlite {

/// A stored CREATE TABLE split into the text before its parentheses and the entries inside them.
struct TableDdl {
    std::string head;                  // "CREATE TABLE `packages`"
    std::vector<std::string> entries;  // column definitions and table constraints, trimmed
};

/// Splits at the commas of the outer parentheses; commas inside parentheses or quotes do not split.
[[nodiscard]] Result<TableDdl> parseTableDdl(std::string_view sql);

/// The leading name of an entry without its quotes: "`name` text" gives "name".
std::string entryName(std::string_view entry);

/// Whether an entry starts with `word` (compared without regard to case, followed by a space or "(").
bool entryStartsWith(std::string_view entry, std::string_view word);

/// Whether an entry is the table constraint of that name: CONSTRAINT, then the name in any case,
/// quoted or not.
bool isConstraintNamed(std::string_view entry, std::string_view name);

}  // namespace db::sqlite
