/*
 * Picks the statements of the first entry whose dialect name matches exactly, and sends a list one
 * statement at a time, with no bound values and the results discarded.
 */
#include "migrations/dialect_statements.hpp"

#include <string>

namespace migrations {

std::span<const std::string_view> statementsFor(std::span<const DialectStatements> table, std::string_view dialect) {
    for (const DialectStatements& entry : table) {
        if (entry.dialect == dialect) return entry.statements;
    }
    return {};
}

void sendAll(db::Database& db, std::span<const std::string_view> statements, std::source_location where) {
    for (std::string_view sql : statements) (void)db.exec(db::Statement{std::string(sql), {}}, where);
}

}  // namespace migrations
