#pragma once

#include <vector>

#include "db/database.hpp"
#include "migrate/runner.hpp"

namespace migrations {

/// Creates the metadata store, seeds the registries and adds the dialect's extras.
[[nodiscard]] db::Result<void> migrateToV2(db::Database& db);

/// The registered migrations, in order.
std::vector<migrate::MigrationStep> GetMigrations();

}  // namespace migrations
