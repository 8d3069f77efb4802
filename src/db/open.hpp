#pragma once

#include <memory>
#include <source_location>
#include <string_view>

#include "db/database.hpp"

namespace db {

/// Opens the dialect's pool and pings it once, all within the deadline of `options`. A failed ping is
/// also written to the trace as "failed to initialize database, got error %v".
[[nodiscard]] Result<std::unique_ptr<Database>> connectToDatabase(
    const Dialect& dialect, std::string_view dsn, TraceLog& trace, const OpenOptions& options = {},
    std::source_location where = std::source_location::current());

}  // namespace db
