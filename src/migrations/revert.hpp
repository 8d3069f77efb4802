#pragma once

#include "db/database.hpp"

namespace migrations {

/// Drops what migrateToV2 made, sending every drop; fails naming each object that a drop left.
[[nodiscard]] db::Result<void> rollbackFromV2(db::Database& db);

}  // namespace migrations
