#pragma once

#include <string_view>

namespace db {

inline constexpr std::string_view kFieldNotFound = "failed to look up field with name: ";
inline constexpr std::string_view kIndexNotFound = "failed to create index with name ";
inline constexpr std::string_view kAlterFieldNotFound = "failed to alter field with name ";
inline constexpr std::string_view kInvalidDdl = "invalid DDL";
inline constexpr std::string_view kUnbalancedBrackets = "invalid DDL, unbalanced brackets";
/// A rebuilt table whose rows break a foreign key; the words of SQLite's own refusal.
inline constexpr std::string_view kForeignKeyViolated = "FOREIGN KEY constraint failed";

}  // namespace db
