#pragma once

#include <string>
#include <string_view>

/// Every text the SQLite dialect reports of its own (the rest are SQLite's).
namespace db::sqlite::messages {

inline constexpr std::string_view kAlterFieldNotFound = "failed to alter field with name ";
inline constexpr std::string_view kInvalidDdl = "invalid DDL";
inline constexpr std::string_view kUnbalancedBrackets = "invalid DDL, unbalanced brackets";
/// A stored definition whose head does not name the table being rebuilt.
inline std::string tableNotInHead(std::string_view table, std::string_view head) {
    return "failed to look up tablename `" + std::string(table) + "` from DDL head '" + std::string(head) + "'";
}
/// A rebuilt table whose rows break a foreign key; the words of SQLite's own refusal.
inline constexpr std::string_view kForeignKeyViolated = "FOREIGN KEY constraint failed";

}  // namespace db::sqlite::messages
