/*
 * Brings the store to version 2 in three stages: reconcile the tables, insert the missing seed
 * registries, send the dialect's extras. The order matters because the seeds need the registries
 * table and the extras name the tables. An error in the first two stages ends the run at once,
 * while the extras report nothing. GetMigrations pairs this with its rollback under one ID.
 */
#include "migrations/v2.hpp"

#include <string_view>
#include <utility>

#include "migrations/extras.hpp"
#include "migrations/revert.hpp"
#include "migrations/seeds.hpp"
#include "reconcile/reconciler.hpp"
#include "schema/first_query.hpp"
#include "schema/models.hpp"
#include "schema/resolved_table.hpp"
#include "schema/row_insert.hpp"

namespace migrations {
namespace {

constexpr std::string_view kVersion2Id = "202601030001";

/// Inserts the seed registry unless a live row of that name exists; an existing row is left as it is.
db::Result<void> firstOrCreate(db::Database& db, const SeedRegistry& seed) {
    const db::Statement lookup =
        schema::buildFirstWhere(schema::RegistryModel, db.syntax(), kSeedLookup, {db::Value{std::string(seed.name)}});
    auto found = db.query(lookup);
    if (!found) return std::unexpected(std::move(found.error()));
    if (!found->values.empty()) return {};
    const schema::InsertStatement insert =
        schema::buildInsert(schema::RegistryModel, seedRow(seed), db.dialect(), db.server(), db::DateTime::now());
    // An insert that hands back its key produces a row, so it is sent as a query.
    if (insert.returnsKey) {
        auto inserted = db.queryInTransaction(insert.statement);
        if (!inserted) return std::unexpected(std::move(inserted.error()));
    } else {
        auto inserted = db.execInTransaction(insert.statement);
        if (!inserted) return std::unexpected(std::move(inserted.error()));
    }
    return {};
}

}  // namespace

db::Result<void> migrateToV2(db::Database& db) {
    const std::vector<db::TableSpec> tables = schema::resolveAllTables(db.dialect(), db.server());
    if (auto reconciled = reconcile::SchemaReconciler(db).ReconcileSchema(tables); !reconciled) return reconciled;
    for (const SeedRegistry& seed : seedRegistries()) {
        // A failure at the second seed leaves the third untried; a rerun looks the seeds up again
        // and inserts those still missing.
        if (auto seeded = firstOrCreate(db, seed); !seeded) return seeded;
    }
    addDialectExtras(db);
    return {};
}

std::vector<migrate::MigrationStep> GetMigrations() {
    return {migrate::MigrationStep{std::string(kVersion2Id), [](db::Database& db) { return migrateToV2(db); },
                                   [](db::Database& db) { return rollbackFromV2(db); }}};
}

}  // namespace migrations
