#pragma once

#include <vector>

#include "db/database.hpp"
#include "migrate/runner.hpp"

namespace schema {

/// Creates the metadata store, seeds the registries and adds the dialect's extras.
[[nodiscard]] db::Result<void> migrateToV2(db::Database& db);
/// Drops what migrateToV2 made; best-effort, always succeeds.
[[nodiscard]] db::Result<void> rollbackFromV2(db::Database& db);

/// The registered migrations, in order.
std::vector<migrate::MigrationStep> GetMigrations();

}  // namespace schema
