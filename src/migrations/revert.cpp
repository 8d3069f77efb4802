#include "migrations/revert.hpp"

#include <array>
#include <string_view>

#include "db/dialect.hpp"
#include "migrations/dialect_statements.hpp"

namespace migrations {
namespace {

/// Dropped in this order: every table after the tables that reference it.
constexpr std::array<std::string_view, 11> kDropOrder = {
    "audit_log",       "download_stats_daily",    "download_stats_hourly", "download_events",
    "cve_bypasses",    "scan_results",            "package_vulnerabilities", "vulnerabilities",
    "package_metadata", "packages",               "registries",
};

constexpr std::string_view kDropView = "DROP VIEW IF EXISTS v_vulnerable_packages";
constexpr std::string_view kDropFunction = "DROP FUNCTION IF EXISTS create_next_month_partitions()";
constexpr std::string_view kPostgresDrops[] = {kDropView, kDropFunction};
constexpr std::string_view kMysqlDrops[] = {kDropView};

/// What the extras made, dropped before the tables.
constexpr DialectStatements kExtraDrops[] = {{"postgres", kPostgresDrops}, {"mysql", kMysqlDrops}};

}  // namespace

db::Result<void> rollbackFromV2(db::Database& db) {
    sendAll(db, statementsFor(kExtraDrops, db.dialectName()));
    for (std::string_view table : kDropOrder) (void)db.dialect().dropTable(db, table, std::source_location::current());
    return {};
}

}  // namespace migrations
