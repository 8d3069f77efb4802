#pragma once

#include <memory>
#include <string_view>

#include "db/connection.hpp"

namespace db::mysql {

/// Makes the pool for a connection string and reads the server version with "SELECT VERSION()",
/// connecting within the deadline of `options`.
[[nodiscard]] Result<std::unique_ptr<Connection>> open(std::string_view dsn, const OpenOptions& options = {});

}  // namespace db::mysql
