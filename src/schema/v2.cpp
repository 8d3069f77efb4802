#include "schema/v2.hpp"

namespace schema {

db::Result<void> migrateToV2(db::Database&) { return {}; }

db::Result<void> rollbackFromV2(db::Database&) { return {}; }

std::vector<migrate::MigrationStep> GetMigrations() {
    return {migrate::MigrationStep{"202601030001", [](db::Database& db) { return migrateToV2(db); },
                                   [](db::Database& db) { return rollbackFromV2(db); }}};
}

}  // namespace schema
