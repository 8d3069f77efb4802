/*
 * Runs the migrate action and checks the resulting schema, first by what the database catalog
 * reports and then by how the foreign keys behave. Expected texts are written by hand for
 * PostgreSQL, MySQL and SQLite, and the fixture picks the one for the dialect under test. Two
 * tests compare whole lists of objects, columns, indexes and keys, so an extra entry fails just as
 * a missing one does. The third fills in packages with child rows, then deletes and renumbers
 * parents to see which rows follow. Each test runs the migration itself before it looks at
 * anything.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "catalog_reader.hpp"
#include "store_fixture.hpp"

namespace e2e {
namespace {

using ::testing::HasSubstr;

/// A column as each catalog reports it after migrate: its type, NOT NULL, default and extras.
struct ColumnCase {
    // The last three fields describe the same column in three dialects and are compared as whole
    // strings, so spacing and letter case count. A nullable column has no marker in the PostgreSQL
    // and SQLite texts, while the MySQL text says DEFAULT NULL. For packages.checksum_md5 that
    // gives "character varying(32)", "varchar(32) DEFAULT NULL" and "TEXT".
    std::string_view table, column, postgres, mysql, sqlite;
};

// Rows of one table must stand in the order in which the catalog lists its columns, because the
// test filters this array by table and compares the result position by position. The order of the
// tables among themselves does not matter. One declaration can look quite different per dialect: a
// flag that defaults to true is boolean with DEFAULT true, tinyint(1) with DEFAULT 1, or numeric
// with DEFAULT true, and a JSON column is jsonb except on MySQL, where it is longtext with a
// json_valid check. A new column needs all three texts.
const ColumnCase kColumns[] = {
    {"registries", "id", "integer NOT NULL DEFAULT nextval('registries_id_seq'::regclass)",
     "int(11) NOT NULL auto_increment", "INTEGER PRIMARY KEY"},
    {"registries", "name", "character varying(50) NOT NULL", "varchar(50) NOT NULL", "TEXT NOT NULL"},
    {"registries", "display_name", "character varying(100) NOT NULL", "varchar(100) NOT NULL", "TEXT NOT NULL"},
    {"registries", "upstream_url", "character varying(512) NOT NULL", "varchar(512) NOT NULL", "TEXT NOT NULL"},
    {"registries", "enabled", "boolean NOT NULL DEFAULT true",
     "tinyint(1) NOT NULL DEFAULT 1", "numeric NOT NULL DEFAULT true"},
    {"registries", "scan_by_default", "boolean NOT NULL DEFAULT true",
     "tinyint(1) NOT NULL DEFAULT 1", "numeric NOT NULL DEFAULT true"},
    {"registries", "created_at", "timestamp with time zone NOT NULL", "datetime(3) NOT NULL", "datetime NOT NULL"},
    {"registries", "updated_at", "timestamp with time zone NOT NULL", "datetime(3) NOT NULL", "datetime NOT NULL"},
    {"registries", "deleted_at", "timestamp with time zone", "datetime(3) DEFAULT NULL", "datetime"},
    {"packages", "id", "bigint NOT NULL DEFAULT nextval('packages_id_seq'::regclass)",
     "bigint(20) NOT NULL auto_increment", "INTEGER PRIMARY KEY"},
    {"packages", "registry_id", "integer NOT NULL", "int(11) NOT NULL", "INTEGER NOT NULL"},
    {"packages", "name", "character varying(255) NOT NULL", "varchar(255) NOT NULL", "TEXT NOT NULL"},
    {"packages", "version", "character varying(100) NOT NULL", "varchar(100) NOT NULL", "TEXT NOT NULL"},
    {"packages", "storage_key", "character varying(512) NOT NULL", "varchar(512) NOT NULL", "TEXT NOT NULL"},
    {"packages", "size", "bigint NOT NULL", "bigint(20) NOT NULL", "INTEGER NOT NULL"},
    {"packages", "checksum_md5", "character varying(32)", "varchar(32) DEFAULT NULL", "TEXT"},
    {"packages", "checksum_sha256", "character varying(64)", "varchar(64) DEFAULT NULL", "TEXT"},
    {"packages", "upstream_url", "character varying(1024)", "varchar(1024) DEFAULT NULL", "TEXT"},
    {"packages", "cached_at", "timestamp with time zone NOT NULL", "datetime(3) NOT NULL", "datetime NOT NULL"},
    {"packages", "last_accessed", "timestamp with time zone NOT NULL", "datetime(3) NOT NULL", "datetime NOT NULL"},
    {"packages", "expires_at", "timestamp with time zone", "datetime(3) DEFAULT NULL", "datetime"},
    {"packages", "access_count", "bigint NOT NULL DEFAULT 0",
     "bigint(20) NOT NULL DEFAULT 0", "INTEGER NOT NULL DEFAULT 0"},
    {"packages", "security_scanned", "boolean NOT NULL DEFAULT false",
     "tinyint(1) NOT NULL DEFAULT 0", "numeric NOT NULL DEFAULT false"},
    {"packages", "last_scanned_at", "timestamp with time zone", "datetime(3) DEFAULT NULL", "datetime"},
    {"packages", "vulnerability_count", "bigint NOT NULL DEFAULT 0",
     "bigint(20) NOT NULL DEFAULT 0", "INTEGER NOT NULL DEFAULT 0"},
    {"packages", "highest_severity", "character varying(20)", "varchar(20) DEFAULT NULL", "TEXT"},
    {"packages", "requires_auth", "boolean NOT NULL DEFAULT false",
     "tinyint(1) NOT NULL DEFAULT 0", "numeric NOT NULL DEFAULT false"},
    {"packages", "auth_provider", "character varying(50)", "varchar(50) DEFAULT NULL", "TEXT"},
    {"packages", "created_at", "timestamp with time zone NOT NULL", "datetime(3) NOT NULL", "datetime NOT NULL"},
    {"packages", "updated_at", "timestamp with time zone NOT NULL", "datetime(3) NOT NULL", "datetime NOT NULL"},
    {"packages", "deleted_at", "timestamp with time zone", "datetime(3) DEFAULT NULL", "datetime"},
    {"package_metadata", "package_id", "bigint NOT NULL DEFAULT nextval('package_metadata_package_id_seq'::regclass)",
     "bigint(20) NOT NULL auto_increment", "INTEGER NOT NULL PRIMARY KEY"},
    {"package_metadata", "author", "character varying(255)", "varchar(255) DEFAULT NULL", "TEXT"},
    {"package_metadata", "license", "character varying(100)", "varchar(100) DEFAULT NULL", "TEXT"},
    {"package_metadata", "homepage", "character varying(512)", "varchar(512) DEFAULT NULL", "TEXT"},
    {"package_metadata", "repository", "character varying(512)", "varchar(512) DEFAULT NULL", "TEXT"},
    {"package_metadata", "description", "text", "text DEFAULT NULL", "TEXT"},
    {"package_metadata", "keywords", "text", "text DEFAULT NULL", "TEXT"},
    {"package_metadata", "raw_metadata", "jsonb", "longtext DEFAULT NULL CHECK json_valid(`raw_metadata`)", "jsonb"},
    {"package_metadata", "created_at", "timestamp with time zone NOT NULL",
     "datetime(3) NOT NULL", "datetime NOT NULL"},
    {"package_metadata", "updated_at", "timestamp with time zone NOT NULL",
     "datetime(3) NOT NULL", "datetime NOT NULL"},
    {"package_metadata", "deleted_at", "timestamp with time zone", "datetime(3) DEFAULT NULL", "datetime"},
    {"scan_results", "id", "bigint NOT NULL DEFAULT nextval('scan_results_id_seq'::regclass)",
     "bigint(20) NOT NULL auto_increment", "INTEGER PRIMARY KEY"},
    {"scan_results", "package_id", "bigint NOT NULL", "bigint(20) NOT NULL", "INTEGER NOT NULL"},
    {"scan_results", "scanner", "character varying(50) NOT NULL", "varchar(50) NOT NULL", "TEXT NOT NULL"},
    {"scan_results", "scanned_at", "timestamp with time zone NOT NULL", "datetime(3) NOT NULL", "datetime NOT NULL"},
    {"scan_results", "status", "character varying(20) NOT NULL", "varchar(20) NOT NULL", "TEXT NOT NULL"},
    {"scan_results", "vuln_count", "bigint NOT NULL DEFAULT 0",
     "bigint(20) NOT NULL DEFAULT 0", "INTEGER NOT NULL DEFAULT 0"},
    {"scan_results", "critical_count", "bigint NOT NULL DEFAULT 0",
     "bigint(20) NOT NULL DEFAULT 0", "INTEGER NOT NULL DEFAULT 0"},
    {"scan_results", "high_count", "bigint NOT NULL DEFAULT 0",
     "bigint(20) NOT NULL DEFAULT 0", "INTEGER NOT NULL DEFAULT 0"},
    {"scan_results", "medium_count", "bigint NOT NULL DEFAULT 0",
     "bigint(20) NOT NULL DEFAULT 0", "INTEGER NOT NULL DEFAULT 0"},
    {"scan_results", "low_count", "bigint NOT NULL DEFAULT 0",
     "bigint(20) NOT NULL DEFAULT 0", "INTEGER NOT NULL DEFAULT 0"},
    {"scan_results", "scan_duration", "bigint NOT NULL DEFAULT 0",
     "bigint(20) NOT NULL DEFAULT 0", "INTEGER NOT NULL DEFAULT 0"},
    {"scan_results", "details", "jsonb", "longtext DEFAULT NULL CHECK json_valid(`details`)", "jsonb"},
    {"scan_results", "created_at", "timestamp with time zone NOT NULL", "datetime(3) NOT NULL", "datetime NOT NULL"},
    {"scan_results", "updated_at", "timestamp with time zone NOT NULL", "datetime(3) NOT NULL", "datetime NOT NULL"},
    {"scan_results", "deleted_at", "timestamp with time zone", "datetime(3) DEFAULT NULL", "datetime"},
    {"vulnerabilities", "id", "bigint NOT NULL DEFAULT nextval('vulnerabilities_id_seq'::regclass)",
     "bigint(20) NOT NULL auto_increment", "INTEGER PRIMARY KEY"},
    {"vulnerabilities", "cve_id", "character varying(50) NOT NULL", "varchar(50) NOT NULL", "TEXT NOT NULL"},
    {"vulnerabilities", "title", "character varying(512) NOT NULL", "varchar(512) NOT NULL", "TEXT NOT NULL"},
    {"vulnerabilities", "description", "text", "text DEFAULT NULL", "TEXT"},
    {"vulnerabilities", "severity", "character varying(20) NOT NULL", "varchar(20) NOT NULL", "TEXT NOT NULL"},
    {"vulnerabilities", "cvss", "numeric", "float DEFAULT NULL", "REAL"},
    {"vulnerabilities", "published_at", "timestamp with time zone NOT NULL",
     "datetime(3) NOT NULL", "datetime NOT NULL"},
    {"vulnerabilities", "fixed_version", "character varying(100)", "varchar(100) DEFAULT NULL", "TEXT"},
    {"vulnerabilities", "references", "text", "text DEFAULT NULL", "TEXT"},
    {"vulnerabilities", "created_at", "timestamp with time zone NOT NULL", "datetime(3) NOT NULL", "datetime NOT NULL"},
    {"vulnerabilities", "updated_at", "timestamp with time zone NOT NULL", "datetime(3) NOT NULL", "datetime NOT NULL"},
    {"vulnerabilities", "deleted_at", "timestamp with time zone", "datetime(3) DEFAULT NULL", "datetime"},
    {"package_vulnerabilities", "id", "bigint NOT NULL DEFAULT nextval('package_vulnerabilities_id_seq'::regclass)",
     "bigint(20) NOT NULL auto_increment", "INTEGER PRIMARY KEY"},
    {"package_vulnerabilities", "package_id", "bigint NOT NULL", "bigint(20) NOT NULL", "INTEGER NOT NULL"},
    {"package_vulnerabilities", "vulnerability_id", "bigint NOT NULL", "bigint(20) NOT NULL", "INTEGER NOT NULL"},
    {"package_vulnerabilities", "scanner", "character varying(50) NOT NULL", "varchar(50) NOT NULL", "TEXT NOT NULL"},
    {"package_vulnerabilities", "detected_at", "timestamp with time zone NOT NULL",
     "datetime(3) NOT NULL", "datetime NOT NULL"},
    {"package_vulnerabilities", "bypassed", "boolean NOT NULL DEFAULT false",
     "tinyint(1) NOT NULL DEFAULT 0", "numeric NOT NULL DEFAULT false"},
    {"package_vulnerabilities", "bypass_id", "bigint", "bigint(20) DEFAULT NULL", "INTEGER"},
    {"package_vulnerabilities", "created_at", "timestamp with time zone NOT NULL",
     "datetime(3) NOT NULL", "datetime NOT NULL"},
    {"package_vulnerabilities", "updated_at", "timestamp with time zone NOT NULL",
     "datetime(3) NOT NULL", "datetime NOT NULL"},
    {"package_vulnerabilities", "deleted_at", "timestamp with time zone", "datetime(3) DEFAULT NULL", "datetime"},
    {"cve_bypasses", "id", "bigint NOT NULL DEFAULT nextval('cve_bypasses_id_seq'::regclass)",
     "bigint(20) NOT NULL auto_increment", "INTEGER PRIMARY KEY"},
    {"cve_bypasses", "type", "character varying(20) NOT NULL", "varchar(20) NOT NULL", "TEXT NOT NULL"},
    {"cve_bypasses", "target", "character varying(512) NOT NULL", "varchar(512) NOT NULL", "TEXT NOT NULL"},
    {"cve_bypasses", "reason", "text NOT NULL", "text NOT NULL", "TEXT NOT NULL"},
    {"cve_bypasses", "created_by", "character varying(255) NOT NULL", "varchar(255) NOT NULL", "TEXT NOT NULL"},
    {"cve_bypasses", "expires_at", "timestamp with time zone NOT NULL", "datetime(3) NOT NULL", "datetime NOT NULL"},
    {"cve_bypasses", "notify_on_expiry", "boolean NOT NULL DEFAULT false",
     "tinyint(1) NOT NULL DEFAULT 0", "numeric NOT NULL DEFAULT false"},
    {"cve_bypasses", "active", "boolean NOT NULL DEFAULT true",
     "tinyint(1) NOT NULL DEFAULT 1", "numeric NOT NULL DEFAULT true"},
    {"cve_bypasses", "usage_count", "bigint NOT NULL DEFAULT 0",
     "bigint(20) NOT NULL DEFAULT 0", "INTEGER NOT NULL DEFAULT 0"},
    {"cve_bypasses", "last_used_at", "timestamp with time zone", "datetime(3) DEFAULT NULL", "datetime"},
    {"cve_bypasses", "registry_id", "integer", "int(11) DEFAULT NULL", "INTEGER"},
    {"cve_bypasses", "package_id", "bigint", "bigint(20) DEFAULT NULL", "INTEGER"},
    {"cve_bypasses", "created_at", "timestamp with time zone NOT NULL", "datetime(3) NOT NULL", "datetime NOT NULL"},
    {"cve_bypasses", "updated_at", "timestamp with time zone NOT NULL", "datetime(3) NOT NULL", "datetime NOT NULL"},
    {"cve_bypasses", "deleted_at", "timestamp with time zone", "datetime(3) DEFAULT NULL", "datetime"},
    {"download_events", "id", "bigint NOT NULL DEFAULT nextval('download_events_id_seq'::regclass)",
     "bigint(20) NOT NULL auto_increment", "INTEGER PRIMARY KEY"},
    {"download_events", "package_id", "bigint NOT NULL", "bigint(20) NOT NULL", "INTEGER NOT NULL"},
    {"download_events", "registry_id", "integer NOT NULL", "int(11) NOT NULL", "INTEGER NOT NULL"},
    {"download_events", "downloaded_at", "timestamp with time zone NOT NULL",
     "datetime(3) NOT NULL", "datetime NOT NULL"},
    {"download_events", "user_agent", "character varying(512)", "varchar(512) DEFAULT NULL", "TEXT"},
    {"download_events", "ip_address", "character varying(45)", "varchar(45) DEFAULT NULL", "TEXT"},
    {"download_events", "authenticated", "boolean NOT NULL DEFAULT false",
     "tinyint(1) NOT NULL DEFAULT 0", "numeric NOT NULL DEFAULT false"},
    {"download_events", "username", "character varying(255)", "varchar(255) DEFAULT NULL", "TEXT"},
    {"download_stats_hourly", "id", "bigint NOT NULL DEFAULT nextval('download_stats_hourly_id_seq'::regclass)",
     "bigint(20) NOT NULL auto_increment", "INTEGER PRIMARY KEY"},
    {"download_stats_hourly", "registry_id", "integer NOT NULL", "int(11) NOT NULL", "INTEGER NOT NULL"},
    {"download_stats_hourly", "package_id", "bigint", "bigint(20) DEFAULT NULL", "INTEGER"},
    {"download_stats_hourly", "time_bucket", "timestamp with time zone NOT NULL",
     "datetime(3) NOT NULL", "datetime NOT NULL"},
    {"download_stats_hourly", "download_count", "bigint NOT NULL DEFAULT 0",
     "bigint(20) NOT NULL DEFAULT 0", "INTEGER NOT NULL DEFAULT 0"},
    {"download_stats_hourly", "unique_ips", "bigint NOT NULL DEFAULT 0",
     "bigint(20) NOT NULL DEFAULT 0", "INTEGER NOT NULL DEFAULT 0"},
    {"download_stats_hourly", "auth_downloads", "bigint NOT NULL DEFAULT 0",
     "bigint(20) NOT NULL DEFAULT 0", "INTEGER NOT NULL DEFAULT 0"},
    {"download_stats_daily", "id", "bigint NOT NULL DEFAULT nextval('download_stats_daily_id_seq'::regclass)",
     "bigint(20) NOT NULL auto_increment", "INTEGER PRIMARY KEY"},
    {"download_stats_daily", "registry_id", "integer NOT NULL", "int(11) NOT NULL", "INTEGER NOT NULL"},
    {"download_stats_daily", "package_id", "bigint", "bigint(20) DEFAULT NULL", "INTEGER"},
    {"download_stats_daily", "time_bucket", "timestamp with time zone NOT NULL",
     "datetime(3) NOT NULL", "datetime NOT NULL"},
    {"download_stats_daily", "download_count", "bigint NOT NULL DEFAULT 0",
     "bigint(20) NOT NULL DEFAULT 0", "INTEGER NOT NULL DEFAULT 0"},
    {"download_stats_daily", "unique_ips", "bigint NOT NULL DEFAULT 0",
     "bigint(20) NOT NULL DEFAULT 0", "INTEGER NOT NULL DEFAULT 0"},
    {"download_stats_daily", "auth_downloads", "bigint NOT NULL DEFAULT 0",
     "bigint(20) NOT NULL DEFAULT 0", "INTEGER NOT NULL DEFAULT 0"},
    {"download_stats_daily", "top_user_agents", "jsonb",
     "longtext DEFAULT NULL CHECK json_valid(`top_user_agents`)", "jsonb"},
    {"audit_log", "id", "bigint NOT NULL DEFAULT nextval('audit_log_id_seq'::regclass)",
     "bigint(20) NOT NULL auto_increment", "INTEGER PRIMARY KEY"},
    {"audit_log", "entity_type", "character varying(50) NOT NULL", "varchar(50) NOT NULL", "TEXT NOT NULL"},
    {"audit_log", "entity_id", "bigint NOT NULL", "bigint(20) NOT NULL", "INTEGER NOT NULL"},
    {"audit_log", "action", "character varying(20) NOT NULL", "varchar(20) NOT NULL", "TEXT NOT NULL"},
    {"audit_log", "username", "character varying(255) NOT NULL", "varchar(255) NOT NULL", "TEXT NOT NULL"},
    {"audit_log", "timestamp", "timestamp with time zone NOT NULL", "datetime(3) NOT NULL", "datetime NOT NULL"},
    {"audit_log", "changes", "jsonb", "longtext DEFAULT NULL CHECK json_valid(`changes`)", "jsonb"},
    {"audit_log", "ip_address", "character varying(45)", "varchar(45) DEFAULT NULL", "TEXT"},
    {"audit_log", "user_agent", "character varying(512)", "varchar(512) DEFAULT NULL", "TEXT"},
};

// Turns the shared tables of expectations into what the current dialect should show. The helpers
// only build expected values; the tests run the tool and read the catalog.
class StoreSchema : public StoreTest {
protected:
    // Puts the column name in front of the text for the current dialect, the form in which
    // catalogColumns() is expected to give a column. For packages.size this is "size bigint NOT
    // NULL" on PostgreSQL, "size bigint(20) NOT NULL" on MySQL and "size INTEGER NOT NULL" on
    // SQLite.
    std::string declared(const ColumnCase& c) const {
        // The list passed to of() has to keep the order PostgreSQL, MySQL, SQLite; swapping two
        // entries would still compile and would compare against the wrong dialect.
        return std::string(c.column) + " " + std::string(of({c.postgres, c.mysql, c.sqlite}));
    }
    // Lists what should exist after a migration: the store's tables and the migration tracking
    // table everywhere, the view on PostgreSQL and MySQL, and the partition function on PostgreSQL
    // alone. SQLite thus expects one name more than kStoreTables holds, MySQL two and PostgreSQL
    // three. Since the whole list is compared, a new view, function or table has to be added here
    // or to kStoreTables.
    std::vector<std::string> storeObjects() const {
        std::vector<std::string> out(std::begin(kStoreTables), std::end(kStoreTables));
        out.push_back("pakstow_migrations");
        if (!is(DialectKind::Sqlite)) out.push_back("v_vulnerable_packages");
        if (is(DialectKind::Postgres)) out.push_back("create_next_month_partitions()");
        // The comparison goes by position, so the appended names must be moved to their sorted
        // places. The order is that of the bytes: "create_next_month_partitions()" comes before
        // "cve_bypasses", and "v_vulnerable_packages" before "vulnerabilities", because an
        // underscore sorts ahead of lower-case letters.
        std::sort(out.begin(), out.end());
        return out;
    }
    /// The error a RESTRICT key gives when a referenced row is deleted.
    std::string restrictError() {
        // The caller looks for this text inside the reported error, so each branch holds only a
        // stable part of the message and leaves out whatever the server or client puts around it.
        // PostgreSQL names the constraint and both tables, which ties the refusal to
        // fk_packages_registry; the MySQL and SQLite texts tell only that some foreign key
        // refused.
        switch (dialect()) {
        case DialectKind::Postgres:
            // PostgreSQL 18 names the RESTRICT action that refuses.
            if (postgresMajor() >= 18) {
                // The two raw literals are joined into one string, and the space that ends the
                // first one separates "constraint" from the quoted name. Raw literals allow the
                // double quotes of the message to stand unescaped.
                return R"(update or delete on table "registries" violates RESTRICT setting of foreign key constraint )"
                       R"("fk_packages_registry" on table "packages")";
            }
            return R"(update or delete on table "registries" violates foreign key constraint "fk_packages_registry" )"
                   R"(on table "packages")";
        case DialectKind::Mysql: return "Cannot delete or update a parent row: a foreign key constraint fails";
        case DialectKind::Sqlite: return "FOREIGN KEY constraint failed";
        }
        // Control does not get here for the three dialects, as each has returned from the switch.
        // The line gives the function a value on the path the compiler still sees after it.
        return {};
    }
};

// Checks the set of objects first and then the columns table by table. The loop is driven by
// kStoreTables, not by kColumns, so a table without any row in kColumns is still compared, against
// an empty list, and fails as soon as the catalog reports a column for it. Rows of kColumns under
// a name that kStoreTables lacks would not be looked at, so a new table belongs in both.
TEST_P(StoreSchema, MigrateCreatesEveryTableWithTheColumnsTheCatalogReports) {
    ToolRun run = db_->run({"--action", "migrate"});
    // Ends the test when the migration fails, with the tool's output as the message. Going on
    // would only add a long list of missing tables to the one error that matters.
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(catalogObjects(*db_), storeObjects());
    for (std::string_view table : kStoreTables) {
        SCOPED_TRACE(table);
        std::vector<std::string> expected;
        for (const auto& c : kColumns) {
            // Appending in array order keeps the declared column order. For registries this
            // collects nine entries, from id to deleted_at.
            if (c.table == table) expected.push_back(declared(c));
        }
        // Equality of the whole vectors catches a missing, an additional or a moved column, and
        // the trace above names the table it belongs to.
        EXPECT_EQ(catalogColumns(*db_, std::string(table)), expected);
    }
}

// Covers the parts of the schema that the column lists do not show. The index texts are built by
// the fixture for the current dialect, while the foreign keys are spelled out here once and must
// read the same on all three.
TEST_P(StoreSchema, MigrateCreatesTheIndexesAndForeignKeysTheCatalogReports) {
    ToolRun run = db_->run({"--action", "migrate"});
    ASSERT_EQ(run.status, 0) << run.out;
    // Pins the number of expected indexes. The next check takes its expectation from the fixture,
    // so an entry lost from kStoreIndexes together with its index could otherwise go unnoticed;
    // adding or removing an index on purpose means changing this number too.
    EXPECT_EQ(std::size(kStoreIndexes), 65u);
    EXPECT_EQ(catalogIndexes(*db_), storeIndexTexts());
    // These five keys, sorted by constraint name, are the full set. Columns such as
    // download_events.package_id and cve_bypasses.registry_id point at other tables by name only,
    // and a key added to one of them would fail here. The extra parentheses around the vector are
    // needed because the preprocessor would take the commas between its elements for separators of
    // macro arguments.
    EXPECT_EQ(catalogForeignKeys(*db_),
              (std::vector<std::string>{
                  "fk_package_vulnerabilities_vulnerability package_vulnerabilities(vulnerability_id) -> "
                  "vulnerabilities(id) ON DELETE CASCADE ON UPDATE CASCADE",
                  "fk_packages_metadata package_metadata(package_id) -> packages(id) ON DELETE CASCADE ON UPDATE CASCADE",
                  "fk_packages_registry packages(registry_id) -> registries(id) ON DELETE RESTRICT ON UPDATE CASCADE",
                  "fk_packages_scan_results scan_results(package_id) -> packages(id) ON DELETE CASCADE ON UPDATE CASCADE",
                  "fk_packages_vulnerabilities package_vulnerabilities(package_id) -> packages(id) "
                  "ON DELETE CASCADE ON UPDATE CASCADE",
              }));
}

// Exercises the key actions with two packages in registry 1, each with one metadata row, one scan
// and one finding. The steps build on each other: package 1 is used up by the delete, package 2
// then loses its finding, and what is left of it is renumbered at the end. Moving a step changes
// the counts that later ones expect.
TEST_P(StoreSchema, ForeignKeysRefuseDeletingAUsedRegistryAndCascadeFromPackages) {
    // SQLite by default does not enforce foreign keys on a connection until it is told to. Without
    // this the delete of registry 1 would succeed there and no child row would follow its parent.
    db_->enableSqliteForeignKeys();
    ToolRun run = db_->run({"--action", "migrate"});
    ASSERT_EQ(run.status, 0) << run.out;
    insertPackage(1, 1, "left-pad");
    insertPackageChildren(1);
    insertPackage(2, 1, "right-pad");
    insertPackageChildren(2);

    // Registry 1 still has both packages, so RESTRICT must stop the delete, and the count that
    // follows shows that the row is really still there.
    EXPECT_THAT(db_->execError("DELETE FROM registries WHERE id = 1"), HasSubstr(restrictError()));
    EXPECT_EQ(db_->scalar("SELECT count(*) FROM registries WHERE id = 1"), "1");
    // The same statement on a registry without packages gives an empty error, so the refusal above
    // comes from the packages and not from a general ban on deleting registries.
    EXPECT_EQ(db_->execError("DELETE FROM registries WHERE id = 2"), "");

    // Deleting package 1 must take its three child rows along. Package 2 is read as well, to show
    // that the cascade stops at the rows of the deleted package.
    db_->exec("DELETE FROM packages WHERE id = 1");
    EXPECT_EQ(packageChildren(1), "metadata=0 scans=0 findings=0");
    EXPECT_EQ(packageChildren(2), "metadata=1 scans=1 findings=1");
    // A finding hangs on two parents, a package and a vulnerability. Removing the vulnerability
    // drops the finding of package 2 but leaves its metadata and scan, which depend on the package
    // alone.
    db_->exec("DELETE FROM vulnerabilities WHERE id = 2");
    EXPECT_EQ(packageChildren(2), "metadata=1 scans=1 findings=0");

    // Changing a key is allowed even where deleting is not: the packages key pairs ON DELETE
    // RESTRICT with ON UPDATE CASCADE. Registry 1 becomes 10 and package 2 follows it, then
    // package 2 becomes 20 and its children follow.
    db_->exec("UPDATE registries SET id = 10 WHERE id = 1");
    db_->exec("UPDATE packages SET id = 20 WHERE id = 2");
    // One row is left because package 1 was deleted above. It reads "20|10", the new package id
    // and the registry id that arrived through the cascade.
    EXPECT_EQ(rows("SELECT id, registry_id FROM packages"), std::vector<std::string>{"20|10"});
    // Looking the children up under 20 proves that their package_id moved along. The findings stay
    // at 0 because the only one went with its vulnerability.
    EXPECT_EQ(packageChildren(20), "metadata=1 scans=1 findings=0");
}

// Names no single dialect, since the expectations above have a value for each of the three.
INSTANTIATE_DIALECTS(StoreSchema);

}  // namespace
}  // namespace e2e
