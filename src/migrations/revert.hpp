#pragma once

#include "db/database.hpp"

namespace migrations {

/// Drops what migrateToV2 made; best-effort, always succeeds.
[[nodiscard]] db::Result<void> rollbackFromV2(db::Database& db);

}  // namespace migrations
