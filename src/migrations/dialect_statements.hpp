#pragma once

#include <source_location>
#include <span>
#include <string_view>

#include "db/database.hpp"

namespace migrations {

/// Statements our store sends on one dialect only, keyed by the dialect's name.
struct DialectStatements {
    std::string_view dialect;
    std::span<const std::string_view> statements;
};

/// The statements of the named dialect; none when the table has no entry for it.
std::span<const std::string_view> statementsFor(std::span<const DialectStatements> table, std::string_view dialect);

/// Sends every statement on its own; a rejected one leaves its object missing and the rest go on.
void sendAll(db::Database& db, std::span<const std::string_view> statements,
             std::source_location where = std::source_location::current());

}  // namespace migrations
