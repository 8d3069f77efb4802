#pragma once

#include <string>
#include <string_view>

#include "util/messages.hpp"

/// Every text the SQLite dialect reports of its own (the rest are SQLite's).
namespace db::sqlite::messages {

using util::messages::cat;

// Connection strings; `accepted` lists the words a parameter takes.
/// "Invalid _journal_mode: x, expecting value of 'DELETE ...'"
inline std::string notInList(std::string_view name, std::string_view value, std::string_view accepted) {
    return cat({"Invalid ", name, ": ", value, ", expecting value of '", accepted, "'"});
}
/// "Invalid _foreign_keys: x, expecting boolean value of '0 1 false true no yes off on'"
inline std::string notBoolean(std::string_view name, std::string_view value, std::string_view accepted) {
    return cat({"Invalid ", name, ": ", value, ", expecting boolean value of '", accepted, "'"});
}
/// "Invalid _busy_timeout: x", the context of the value parser's error ("...: parsing ...").
inline std::string unparsable(std::string_view name, std::string_view value) { return cat({"Invalid ", name, ": ", value}); }
/// A "file://" name with an authority SQLite refuses; the authority is not repeated.
inline constexpr std::string_view kUriAuthority = "invalid uri authority: only \"localhost\" or none may follow \"file://\"";
inline constexpr std::string_view kPasswordEscape = "invalid URL escape in a password";
/// "Invalid _mutex: x"
inline std::string invalid(std::string_view name, std::string_view value) { return cat({"Invalid ", name, ": ", value}); }

// Table rebuilds.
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
