#pragma once

#include <memory>
#include <string_view>

#include "db/connection.hpp"

namespace db::postgres {

/// Makes the pool for a connection string; no connection is made until the first ping or statement.
[[nodiscard]] Result<std::unique_ptr<Connection>> open(std::string_view dsn, const OpenOptions& options = {});

}  // namespace db::postgres
