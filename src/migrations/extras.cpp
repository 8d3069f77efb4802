/*
 * Adds the objects that exist on some dialects only, on top of tables that must already be there.
 * The dialect's name selects a list from kExtras, and sendAll passes it on in order. The
 * statements use IF NOT EXISTS or OR REPLACE, so a repeated run can send them again. Rollback
 * drops the view and the function by name in revert.cpp, so a new object that is not an index
 * needs an entry there too.
 */
#include "migrations/extras.hpp"

#include <array>
#include <string_view>

#include "migrations/dialect_statements.hpp"

namespace migrations {
namespace {

// Sent as written: no "?" and no "@" inside, so nothing is taken for a parameter.
constexpr std::string_view kVulnerablePackagesView =
    "CREATE OR REPLACE VIEW v_vulnerable_packages AS\n"
    "\t\t SELECT\n"
    "\t\t   r.name AS registry,\n"
    "\t\t   p.name,\n"
    "\t\t   p.version,\n"
    "\t\t   p.vulnerability_count,\n"
    "\t\t   p.highest_severity,\n"
    "\t\t   p.last_scanned_at\n"
    "\t\t FROM packages p\n"
    "\t\t JOIN registries r ON p.registry_id = r.id\n"
    "\t\t WHERE p.vulnerability_count > 0 AND p.deleted_at IS NULL\n"
    "\t\t ORDER BY\n"
    "\t\t   CASE p.highest_severity\n"
    "\t\t     WHEN 'critical' THEN 1\n"
    "\t\t     WHEN 'high' THEN 2\n"
    "\t\t     WHEN 'medium' THEN 3\n"
    "\t\t     WHEN 'low' THEN 4\n"
    "\t\t     ELSE 5\n"
    "\t\t   END,\n"
    "\t\t   p.vulnerability_count DESC";

// Works two months ahead: a call in January sets next_month to 1 March and makes the partitions
// whose names end in the year and 03. Both take rows from 1 March up to but not including 1 April,
// the second reusing the dates computed for the first.
constexpr std::string_view kPartitionFunction =
    "CREATE OR REPLACE FUNCTION create_next_month_partitions()\n"
    "\t\t RETURNS void AS $$\n"
    "\t\t DECLARE\n"
    "\t\t   next_month DATE := date_trunc('month', NOW() + INTERVAL '2 months');\n"
    "\t\t   partition_name TEXT;\n"
    "\t\t   start_date TEXT;\n"
    "\t\t   end_date TEXT;\n"
    "\t\t BEGIN\n"
    "\t\t   -- Download events partition\n"
    "\t\t   partition_name := 'download_events_' || to_char(next_month, 'YYYY_MM');\n"
    "\t\t   start_date := to_char(next_month, 'YYYY-MM-DD');\n"
    "\t\t   end_date := to_char(next_month + INTERVAL '1 month', 'YYYY-MM-DD');\n"
    "\n"
    "\t\t   EXECUTE format('CREATE TABLE IF NOT EXISTS %I PARTITION OF download_events FOR VALUES FROM (%L) TO (%L)',\n"
    "\t\t     partition_name, start_date, end_date);\n"
    "\n"
    "\t\t   -- Audit log partition\n"
    "\t\t   partition_name := 'audit_log_' || to_char(next_month, 'YYYY_MM');\n"
    "\t\t   EXECUTE format('CREATE TABLE IF NOT EXISTS %I PARTITION OF audit_log FOR VALUES FROM (%L) TO (%L)',\n"
    "\t\t     partition_name, start_date, end_date);\n"
    "\n"
    "\t\t   RAISE NOTICE 'Created partitions for %', to_char(next_month, 'YYYY-MM');\n"
    "\t\t END;\n"
    "\t\t $$ LANGUAGE plpgsql";

// PostgreSQL can use the two partial indexes just for queries whose own condition implies the
// index's WHERE clause, as the view's condition does.
constexpr std::array<std::string_view, 7> kPostgresExtras = {
    // GIN index on package keywords
        "CREATE INDEX IF NOT EXISTS idx_package_metadata_keywords_gin\n"
        "\t\t ON package_metadata USING GIN(keywords)",
    // GIN index on raw package metadata
        "CREATE INDEX IF NOT EXISTS idx_package_metadata_raw_gin\n"
        "\t\t ON package_metadata USING GIN(raw_metadata)",
    // GIN index on vulnerability references
        "CREATE INDEX IF NOT EXISTS idx_vulnerabilities_references_gin\n"
        "\t\t ON vulnerabilities USING GIN(references)",
    // live packages
        "CREATE INDEX IF NOT EXISTS idx_packages_active\n"
        "\t\t ON packages(registry_id, name, version) WHERE deleted_at IS NULL",
    // live vulnerable packages
        "CREATE INDEX IF NOT EXISTS idx_packages_vulnerable\n"
        "\t\t ON packages(vulnerability_count, highest_severity)\n"
        "\t\t WHERE vulnerability_count > 0 AND deleted_at IS NULL",
    kVulnerablePackagesView,
    kPartitionFunction,
};

// Shares the view text with PostgreSQL, so an edit to it must stay valid on both dialects.
constexpr std::string_view kMysqlExtras[] = {kVulnerablePackagesView};

// The entries hold spans over the arrays above, which therefore need static storage. A dialect not
// listed here gets an empty list, and nothing is sent.
constexpr DialectStatements kExtras[] = {{"postgres", kPostgresExtras}, {"mysql", kMysqlExtras}};

}  // namespace

void addDialectExtras(db::Database& db) { sendAll(db, statementsFor(kExtras, db.dialectName())); }

}  // namespace migrations
