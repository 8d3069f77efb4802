#pragma once

#include <memory>
#include <source_location>
#include <string_view>

#include "db/open.hpp"

namespace db {

/// The dialect of a driver name: "postgres" and "postgresql", "mysql", "sqlite"; any other name is
/// "unsupported driver: %s". The tool loads the dialect's module on first use; the tests link the
/// dialects in.
[[nodiscard]] Result<const Dialect*> findDialect(std::string_view driver);

/// Chooses the dialect by driver name, then opens it as connectToDatabase does.
[[nodiscard]] inline Result<std::unique_ptr<Database>> connectToDatabase(
    std::string_view driver, std::string_view dsn, TraceLog& trace, const OpenOptions& options = {},
    std::source_location where = std::source_location::current()) {
    auto dialect = findDialect(driver);
    if (!dialect) return std::unexpected(std::move(dialect.error()));
    return connectToDatabase(**dialect, dsn, trace, options, where);
}

}  // namespace db
