/*
 * Compares the SQL that a first migration sends, statement by statement, with a sequence put
 * together from the fixture's tables. One helper cuts the traced output down to the migration step
 * and masks its insert times; the other builds the expected statements in the order tables, seed
 * rows, extras, tracking row. Both sides must use the same masks, so a change to one helper
 * usually needs its match in the other.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "store_fixture.hpp"
#include "tool_output.hpp"

namespace e2e {
namespace {

// PostgreSQL and MySQL get the same text. It is compared character by character, so the tabs and
// line breaks are part of the expectation.
const std::string kVulnerablePackagesView =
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

// The order is that in which the statements are sent. Only the text of the function is checked
// here; the test does not call it. Run on 2026-01-15 it would truncate 2026-03-15 to 2026-03-01
// and create download_events_2026_03 for the range from 2026-03-01 to 2026-04-01.
const std::vector<std::string> kPostgresExtras = {
    "CREATE INDEX IF NOT EXISTS idx_package_metadata_keywords_gin\n\t\t ON package_metadata USING GIN(keywords)",
    "CREATE INDEX IF NOT EXISTS idx_package_metadata_raw_gin\n\t\t ON package_metadata USING GIN(raw_metadata)",
    "CREATE INDEX IF NOT EXISTS idx_vulnerabilities_references_gin\n\t\t ON vulnerabilities USING GIN(references)",
    "CREATE INDEX IF NOT EXISTS idx_packages_active\n"
    "\t\t ON packages(registry_id, name, version) WHERE deleted_at IS NULL",
    "CREATE INDEX IF NOT EXISTS idx_packages_vulnerable\n\t\t ON packages(vulnerability_count, highest_severity)\n"
    "\t\t WHERE vulnerability_count > 0 AND deleted_at IS NULL",
    kVulnerablePackagesView,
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
    "\t\t $$ LANGUAGE plpgsql",
};

struct SeedRow {
    std::string name, displayName, url;
};
// Array order is insert order, and the trace must show the same.
const SeedRow kSeeds[] = {
    {"npm", "NPM Registry", "https://registry.yarnpkg.com"},
    {"pypi", "PyPI", "https://pypi.org"},
    {"go", "Go Modules", "https://proxy.golang.org"},
};

class StoreTrace : public StoreTest {
protected:
    /// The traced statements after the runner's check of the tracking row, with the insert times
    /// written as <now> and the definitions of tables other than registries and packages left out.
    std::vector<std::string> stepStatements(const ToolRun& run) const {
        const std::string hasRun = "SELECT count(*) FROM " + q("pakstow_migrations") + " WHERE id = " + v("202601030001");
        // The match includes the surrounding quotes, which is why the expected inserts contain a
        // bare <now>.
        const std::regex time("['\"][0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:.]+['\"]");
        std::vector<std::string> out;
        bool inStep = false;
        for (const auto& s : tracedStatements(run.out)) {
            if (!inStep) {
                // The marker itself is not kept. If it never shows up, the result is empty and the
                // size check in the test fails.
                inStep = s == hasRun;
                continue;
            }
            if (s.starts_with("CREATE TABLE ") && !s.starts_with("CREATE TABLE " + q("registries")) &&
                !s.starts_with("CREATE TABLE " + q("packages") + " ")) {
                // Cuts at the first opening bracket after a space, leaving the table name followed
                // by (...). The columns of these tables are covered by the catalog test.
                out.push_back(s.substr(0, s.find(" (")) + " (...)");
            } else {
                out.push_back(std::regex_replace(s, time, "<now>"));
            }
        }
        return out;
    }

    // Builds each table's existence queries, its CREATE TABLE and then its indexes before going on
    // to the next table, so the order of kStoreTables matters here.
    std::vector<std::string> expectedStep() {
        std::vector<std::string> out;
        for (std::string_view table : kStoreTables) {
            const std::string name(table);
            for (auto& s : tableExistenceQueries(name)) out.push_back(s);
            if (table == "registries") {
                out.emplace_back(of(kCreateRegistries));
            } else if (table == "packages") {
                out.emplace_back(of(kCreatePackages));
            } else {
                out.push_back("CREATE TABLE " + q(name) + " (...)");
            }
            if (is(DialectKind::Mysql)) continue;  // MySQL has them inline
            // Indexes are expected in the reverse of their order in kStoreIndexes: a table listed
            // with A, then B, gets B first.
            for (auto it = std::rbegin(kStoreIndexes); it != std::rend(kStoreIndexes); ++it) {
                if (it->table == table) out.push_back(createIndex(*it));
            }
        }
        const std::string registries = q("registries");
        for (const auto& seed : kSeeds) {
            // Each seed is looked up by name among the rows not marked deleted, and inserted when
            // none is found. On a new database both statements appear for each seed.
            out.push_back("SELECT * FROM " + registries + " WHERE name = " + v(seed.name) + " AND " + registries + "." +
                          q("deleted_at") + " IS NULL ORDER BY " + registries + "." + q("id") + " LIMIT 1");
            // MariaDB from 10.5 hands the new key back like PostgreSQL and SQLite do.
            out.push_back("INSERT INTO " + registries + " (" + q("name") + "," + q("display_name") + "," +
                          q("upstream_url") + "," + q("enabled") + "," + q("scan_by_default") + "," + q("created_at") +
                          "," + q("updated_at") + "," + q("deleted_at") + ") VALUES (" + v(seed.name) + "," +
                          v(seed.displayName) + "," + v(seed.url) + ",true,true,<now>,<now>,NULL) RETURNING " + q("id"));
        }
        switch (dialect()) {
        case DialectKind::Postgres: out.insert(out.end(), kPostgresExtras.begin(), kPostgresExtras.end()); break;
        case DialectKind::Mysql: out.push_back(kVulnerablePackagesView); break;
        case DialectKind::Sqlite: break;
        }
        // The id is the one the marker query asked for. It is recorded last, after all the work of
        // the step.
        out.push_back("INSERT INTO " + q("pakstow_migrations") + " (" + q("id") + ") VALUES (" + v("202601030001") + ")");
        return out;
    }
};

TEST_P(StoreTrace, MigrateCreatesEachTableThenSeedsThenAddsTheExtras) {
    ToolRun run = db_->run({"--action", "migrate"});
    ASSERT_EQ(run.status, 0) << run.out;
    const auto actual = stepStatements(run);
    const auto expected = expectedStep();
    // A wrong count does not stop the test, so the loop can still show where the sequences part;
    // it runs to the shorter length to stay within both.
    EXPECT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < std::min(actual.size(), expected.size()); ++i) {
        EXPECT_EQ(actual[i], expected[i]) << "statement " << i;
    }
}

INSTANTIATE_DIALECTS(StoreTrace);

}  // namespace
}  // namespace e2e
