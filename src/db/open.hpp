#pragma once

#include <memory>
#include <source_location>
#include <string_view>

#include "db/database.hpp"

namespace db {

/// Chooses the dialect by driver name, opens its pool and pings it once, all within the deadline of
/// `options`. A failed ping is also written to the trace as "failed to initialize database, got error %v".
[[nodiscard]] Result<std::unique_ptr<Database>> connectToDatabase(
    std::string_view driver, std::string_view dsn, TraceLog& trace, const OpenOptions& options = {},
    std::source_location where = std::source_location::current());

}  // namespace db
