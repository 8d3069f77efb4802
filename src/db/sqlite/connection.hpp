#pragma once

#include <memory>
#include <string_view>

#include "db/connection.hpp"

namespace db::sqlite {

/// Makes the pool for a connection string and opens it with "select sqlite_version()", waiting on a
/// locked file no longer than the deadline of `options`.
[[nodiscard]] Result<std::unique_ptr<Connection>> open(std::string_view dsn, const OpenOptions& options = {});

}  // namespace db::sqlite
