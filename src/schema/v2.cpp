/*
 * Defines one migration step, with its way up and its way down. Going up, the tables are
 * reconciled, the seed registries inserted and the Postgres or MySQL extras created, and the first
 * error stops the run and is returned. Going down, the view and function are dropped before the
 * tables, and errors are discarded. GetMigrations wraps both directions for the migration runner.
 */
#include "schema/v2.hpp"

#include <array>
#include <string_view>
#include <utility>

#include "db/drop_table.hpp"
#include "db/reconciler.hpp"
#include "schema/extras.hpp"
#include "schema/first_query.hpp"
#include "schema/models.hpp"
#include "schema/resolved_table.hpp"
#include "schema/row_insert.hpp"
#include "schema/seed.hpp"

namespace schema {
namespace {

constexpr std::string_view kVersion2Id = "202601030001";

/// Dropped in this order: every table after the tables that reference it.
constexpr std::array<std::string_view, 11> kDropOrder = {
    "audit_log",       "download_stats_daily",    "download_stats_hourly", "download_events",
    "cve_bypasses",    "scan_results",            "package_vulnerabilities", "vulnerabilities",
    "package_metadata", "packages",               "registries",
};

/// Inserts the seed registry unless a live row of that name exists; an existing row is left as it is.
db::Result<void> firstOrCreate(db::Database& db, const SeedRegistry& seed) {
    const db::Statement lookup =
        buildFirstWhere(RegistryModel, db.syntax(), kSeedLookup, {db::Value{std::string(seed.name)}});
    auto found = db.query(lookup);
    if (!found) return std::unexpected(std::move(found.error()));
    // Finding a row counts as success, so running the migration again does not insert the same
    // seed twice.
    if (!found->values.empty()) return {};
    const InsertStatement insert =
        buildInsert(RegistryModel, seedRow(seed), db.syntax(), db.server(), db::DateTime::now());
    // With RETURNING the statement yields a row and so goes through the query call. The key it
    // brings back is not used here; only failure matters.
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
    const db::DialectKind dialect = db.dialect();
    const std::vector<db::TableSpec> tables = resolveAllTables(dialect, db.server());
    // Has to come before the seeding, which reads and writes the registries table. A later failure
    // does not undo this step here.
    if (auto reconciled = db::SchemaReconciler(db).ReconcileSchema(tables); !reconciled) return reconciled;
    for (const SeedRegistry& seed : seedRegistries()) {
        if (auto seeded = firstOrCreate(db, seed); !seeded) return seeded;
    }
    switch (dialect) {
    case db::DialectKind::Postgres: return createPostgreSQLOptimizations(db);
    case db::DialectKind::Mysql: return createMySQLOptimizations(db);
    case db::DialectKind::Sqlite: return {};
    }
    // Each case above returns; a new dialect kind needs its own case, or control reaches undefined
    // behaviour.
    std::unreachable();
}

// IF EXISTS and the ignored results let this run over a migration that stopped halfway.
db::Result<void> rollbackFromV2(db::Database& db) {
    switch (db.dialect()) {
    case db::DialectKind::Postgres:
        (void)db.exec(db::Statement{"DROP VIEW IF EXISTS v_vulnerable_packages", {}});
        (void)db.exec(db::Statement{"DROP FUNCTION IF EXISTS create_next_month_partitions()", {}});
        break;
    case db::DialectKind::Mysql: (void)db.exec(db::Statement{"DROP VIEW IF EXISTS v_vulnerable_packages", {}}); break;
    // migrateToV2 adds no extras on SQLite, so only the tables are left to drop.
    case db::DialectKind::Sqlite: break;
    }
    // A failed drop does not stop the loop. The names come from kDropOrder, not from allModels(),
    // so a new model's table must be listed there too.
    for (std::string_view table : kDropOrder) (void)db::dropTable(db, table);
    return {};
}

std::vector<migrate::MigrationStep> GetMigrations() {
    return {migrate::MigrationStep{std::string(kVersion2Id), [](db::Database& db) { return migrateToV2(db); },
                                   [](db::Database& db) { return rollbackFromV2(db); }}};
}

}  // namespace schema
