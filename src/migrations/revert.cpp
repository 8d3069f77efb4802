#include "migrations/revert.hpp"

#include <array>
#include <string>
#include <string_view>

#include "db/dialect.hpp"
#include "migrations/drop_failures.hpp"
#include "migrations/messages.hpp"

namespace migrations {
namespace {

/// Dropped in this order: every table after the tables that reference it.
constexpr std::array<std::string_view, 11> kDropOrder = {
    "audit_log",       "download_stats_daily",    "download_stats_hourly", "download_events",
    "cve_bypasses",    "scan_results",            "package_vulnerabilities", "vulnerabilities",
    "package_metadata", "packages",               "registries",
};

/// An object of the extras that is no index, dropped by name before the tables on one dialect.
struct ExtraDrop {
    std::string_view dialect;
    std::string_view object;  // as a failure names it
    std::string_view statement;
};

constexpr std::string_view kDropView = "DROP VIEW IF EXISTS v_vulnerable_packages";
constexpr ExtraDrop kExtraDrops[] = {
    {"postgres", messages::kView, kDropView},
    {"postgres", messages::kFunction, "DROP FUNCTION IF EXISTS create_next_month_partitions()"},
    {"mysql", messages::kView, kDropView},
};

}  // namespace

db::Result<void> rollbackFromV2(db::Database& db) {
    // Every drop is sent whatever became of the ones before: each uses IF EXISTS, so a rerun finishes
    // what a failed one left.
    DropFailures failures;
    for (const ExtraDrop& extra : kExtraDrops) {
        if (extra.dialect != db.dialectName()) continue;
        failures.add(std::string(extra.object), db.run(db::Statement{std::string(extra.statement), {}}));
    }
    for (std::string_view table : kDropOrder) {
        failures.add(messages::table(table), db.dialect().dropTable(db, table, std::source_location::current()));
    }
    return failures.result();
}

}  // namespace migrations
