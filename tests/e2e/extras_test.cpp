/*
 * Checks what migrate creates besides tables: a view that ranks vulnerable packages and, on
 * PostgreSQL, special indexes and a partition function. Both tests migrate first and then query
 * the result. The view is judged by the rows it returns for prepared packages, the PostgreSQL
 * objects by what the system catalogs say about them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "catalog_reader.hpp"
#include "store_fixture.hpp"

namespace e2e {
namespace {

// Neither fixture adds anything to StoreTest. They are separate types so that the tests can be
// instantiated for different dialects at the end of the file.
class StoreExtras : public StoreTest {};
class PostgresExtras : public StoreTest {};

TEST_P(StoreExtras, VulnerablePackagesViewRanksLivePackagesBySeverity) {
    ToolRun run = db_->run({"--action", "migrate"});
    ASSERT_EQ(run.status, 0) << run.out;
    // SQLite gets no view, so its absence is all there is to check.
    if (is(DialectKind::Sqlite)) {
        EXPECT_FALSE(tableExists("v_vulnerable_packages"));
        return;
    }
    // The string members other than name are pasted into the INSERT as SQL, so text values bring
    // their own quotes and NULL stands bare.
    struct Row {
        int id, registry;
        std::string name, count, severity, deletedAt;
    };
    // Two of the nine must stay out of the view: package 7 has a count of 0 and package 8 is
    // deleted. The ids do not follow the expected ranking, so insertion order cannot pass for it.
    const Row packages[] = {
        {1, 1, "low-one", "1", "'low'", "NULL"},       {2, 2, "crit", "2", "'critical'", "NULL"},
        {3, 1, "high-few", "3", "'high'", "NULL"},     {4, 3, "high-many", "7", "'high'", "NULL"},
        {5, 1, "odd", "4", "'unknown'", "NULL"},       {6, 1, "unrated", "9", "NULL", "NULL"},
        {7, 1, "clean", "0", "'critical'", "NULL"},    {8, 1, "gone", "5", "'critical'", kTime},
        {9, 2, "medium", "2", "'medium'", "NULL"},
    };
    for (const auto& p : packages) {
        insertPackage(p.id, p.registry, p.name, ", vulnerability_count, highest_severity, deleted_at",
                      ", " + p.count + ", " + p.severity + ", " + p.deletedAt);
    }
    // The query has no ORDER BY, so the order comes from the view. Severity decides first and the
    // count breaks ties: of the two high packages, 7 comes before 3. A missing or unknown severity
    // ranks below low, with 9 before 4.
    EXPECT_EQ(rows("SELECT * FROM v_vulnerable_packages"), (std::vector<std::string>{
                                                               "pypi|crit|1.0.2|2|critical|<null>",
                                                               "go|high-many|1.0.4|7|high|<null>",
                                                               "npm|high-few|1.0.3|3|high|<null>",
                                                               "pypi|medium|1.0.9|2|medium|<null>",
                                                               "npm|low-one|1.0.1|1|low|<null>",
                                                               "npm|unrated|1.0.6|9|<null>|<null>",
                                                               "npm|odd|1.0.5|4|unknown|<null>",
                                                           }));
}

TEST_P(PostgresExtras, IndexesAndAPartitionFunctionThatIsNotRun) {
    ToolRun run = db_->run({"--action", "migrate"});
    ASSERT_EQ(run.status, 0) << run.out;
    // The GIN indexes on the text columns keywords and references are refused by the server.
    EXPECT_EQ(rows("SELECT indexdef FROM pg_indexes WHERE indexname IN ('idx_package_metadata_keywords_gin', "
                   "'idx_package_metadata_raw_gin', 'idx_vulnerabilities_references_gin', 'idx_packages_active', "
                   "'idx_packages_vulnerable') ORDER BY indexname"),
              (std::vector<std::string>{
                  "CREATE INDEX idx_package_metadata_raw_gin ON public.package_metadata USING gin (raw_metadata)",
                  "CREATE INDEX idx_packages_active ON public.packages USING btree (registry_id, name, version) "
                  "WHERE (deleted_at IS NULL)",
                  "CREATE INDEX idx_packages_vulnerable ON public.packages USING btree (vulnerability_count, "
                  "highest_severity) WHERE ((vulnerability_count > 0) AND (deleted_at IS NULL))",
              }));
    // Reads name, arguments, result type and language from the catalog, which proves the function
    // exists without calling it.
    EXPECT_EQ(rows("SELECT p.proname || '(' || pg_get_function_arguments(p.oid) || ') ' || "
                   "pg_get_function_result(p.oid) || ' ' || l.lanname FROM pg_proc p "
                   "JOIN pg_language l ON l.oid = p.prolang WHERE p.proname = 'create_next_month_partitions'"),
              std::vector<std::string>{"create_next_month_partitions() void plpgsql"});
    // pg_inherits has a row for each link between a partition and its parent, so zero means that
    // there are no partitions.
    EXPECT_EQ(db_->scalar("SELECT count(*) FROM pg_inherits"), "0");
    // The escaped underscores match only a real underscore. The pattern therefore finds names like
    // download_events_x but not download_events itself.
    EXPECT_EQ(db_->scalar("SELECT count(*) FROM information_schema.tables WHERE table_name LIKE 'download\\_events\\_%' "
                          "OR table_name LIKE 'audit\\_log\\_%'"),
              "0");
    // The README says so: the store's tables are not partitioned, so the function cannot add partitions.
    EXPECT_THAT(db_->execError("SELECT create_next_month_partitions()"),
                ::testing::HasSubstr("\"download_events\" is not partitioned"));
    // Counted again because the function has now been called: its failure must leave no partition
    // behind.
    EXPECT_EQ(db_->scalar("SELECT count(*) FROM pg_inherits"), "0");
}

INSTANTIATE_DIALECTS(StoreExtras);
INSTANTIATE_DIALECTS(PostgresExtras, DialectKind::Postgres);

}  // namespace
}  // namespace e2e
