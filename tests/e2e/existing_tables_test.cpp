/*
 * Runs migrate against a store whose tables exist but lack a column, an index or a foreign key,
 * and compares the traced schema statements and the resulting catalog with the expected ones. The
 * tests migrate once for the full schema, damage it by hand, call forgetMigration() and migrate
 * again. The two foreign key tests share migrateThenRemoveRegistryKey() for the damage and
 * registryKeyAddition() for the statements that should repair it. SQLite takes a longer path in
 * both helpers, because there the key can only change by rebuilding the table.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "catalog_reader.hpp"
#include "store_fixture.hpp"
#include "tool_output.hpp"

namespace e2e {
namespace {

using ::testing::HasSubstr;

class ExistingTables : public StoreTest {
protected:
    // MySQL scopes index names to their table, so the statement must name it; elsewhere the index
    // name is enough and `table` goes unused.
    std::string dropIndex(const std::string& table, const std::string& index) const {
        return is(DialectKind::Mysql) ? "DROP INDEX " + index + " ON " + table : "DROP INDEX " + index;
    }

    /// Leaves packages without fk_packages_registry, rows and indexes as they were. SQLite cannot drop a
    /// constraint, so the table is copied into one defined without it.
    void removeRegistryKey() {
        // PostgreSQL and MySQL finish inside the switch; only SQLite goes on to the table copy
        // below it.
        switch (dialect()) {
        case DialectKind::Postgres: db_->exec("ALTER TABLE packages DROP CONSTRAINT fk_packages_registry"); return;
        case DialectKind::Mysql: db_->exec("ALTER TABLE packages DROP FOREIGN KEY fk_packages_registry"); return;
        case DialectKind::Sqlite: break;
        }
        std::string definition = db_->scalar("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'packages'");
        // Cuts the stored CREATE TABLE text at the constraint and closes the parenthesis again.
        // Whatever follows the constraint is lost as well, so it has to be the last entry of the
        // definition.
        definition = definition.substr(0, definition.find(",CONSTRAINT `fk_packages_registry`")) + ")";
        // Only the first quoted `packages` is replaced, which is the table name right after CREATE
        // TABLE. If it were not found, replace() would throw std::out_of_range.
        definition.replace(definition.find("`packages`"), std::string("`packages`").size(), "`packages_plain`");
        // With enforcement on, SQLite's DROP TABLE first deletes the rows implicitly, which would
        // set off the foreign key actions of the child tables or fail on them.
        db_->exec("PRAGMA foreign_keys = OFF");
        db_->exec(definition);
        // SELECT * is enough because the copy was made from the same definition and so has the
        // same columns in the same order.
        db_->exec("INSERT INTO packages_plain SELECT * FROM packages");
        db_->exec("DROP TABLE packages");
        // Child tables refer to their parent by name, so once the copy takes over the old name
        // their keys lead to it.
        db_->exec("ALTER TABLE packages_plain RENAME TO packages");
        // DROP TABLE took the indexes with it, so those of packages are created again; otherwise
        // the later run would have indexes to add besides the key.
        for (const auto& index : kStoreIndexes) {
            if (index.table == "packages") db_->exec(createIndex(index));
        }
        db_->exec("PRAGMA foreign_keys = ON");
    }

    /// The store with foreign keys enforced and package 1 with its children, then packages without its key.
    void migrateThenRemoveRegistryKey() {
        db_->enableSqliteForeignKeys();
        // A failed ASSERT only leaves this helper, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop the test too.
        ASSERT_EQ(db_->run({"--action", "migrate"}).status, 0);
        insertPackage(1, 1, "left-pad");
        insertPackageChildren(1);
        removeRegistryKey();
    }

    /// What migrate sends to add fk_packages_registry to the existing packages table: one statement, or on
    /// SQLite a rebuild with enforcement off (the handle enforces foreign keys) and a check of the keys.
    std::vector<std::string> registryKeyAddition() const {
        const std::string clause = "CONSTRAINT " + q("fk_packages_registry") + " FOREIGN KEY (" + q("registry_id") +
                                   ") REFERENCES " + q("registries") + "(" + q("id") +
                                   ") ON DELETE RESTRICT ON UPDATE CASCADE";
        if (!is(DialectKind::Sqlite)) return {"ALTER TABLE " + q("packages") + " ADD " + clause};
        // Starts from the store's own CREATE TABLE text, which includes the key, and changes just
        // the table name, as the rebuild is expected to do.
        std::string temp(kCreatePackages.sqlite);
        temp.replace(temp.find("`packages`"), std::string("`packages`").size(), "`packages__temp`");
        // The same list serves the INSERT and the SELECT, so values are matched by name whatever
        // the column order of the old table. It is compared as text, so its order matters here.
        const std::string columns =
            "`id`,`registry_id`,`name`,`version`,`storage_key`,`size`,`checksum_md5`,`checksum_sha256`,"
            "`upstream_url`,`cached_at`,`last_accessed`,`expires_at`,`access_count`,`security_scanned`,"
            "`last_scanned_at`,`vulnerability_count`,`highest_severity`,`requires_auth`,`auth_provider`,"
            "`created_at`,`updated_at`,`deleted_at`";
        // The current setting is read before enforcement goes off. The check comes after the
        // rename and before enforcement is back on, since rows copied while it was off were not
        // checked.
        return {"PRAGMA foreign_keys",
                "PRAGMA foreign_keys = OFF",
                temp,
                "INSERT INTO `packages__temp`(" + columns + ") SELECT " + columns + " FROM `packages`",
                "DROP TABLE `packages`",
                "ALTER TABLE `packages__temp` RENAME TO `packages`",
                "PRAGMA foreign_key_check(`packages`)",
                "PRAGMA foreign_keys = ON"};
    }

    /// The state of packages as the catalog reports it, with its rows.
    std::vector<std::string> packagesSnapshot() {
        std::vector<std::string> out = catalogColumns(*db_, "packages");
        for (auto& s : catalogIndexes(*db_)) out.push_back(s);
        for (auto& s : catalogForeignKeys(*db_)) out.push_back(s);
        // A fixed row order lets two snapshots be compared element by element.
        for (auto& s : rows("SELECT id, registry_id, name, storage_key FROM packages ORDER BY id")) out.push_back(s);
        // SQLite keeps the SQL text of tables and indexes, so even a rebuild that left equal
        // columns but a different definition would show.
        if (is(DialectKind::Sqlite)) {
            for (auto& s : rows("SELECT type, name, sql FROM sqlite_master WHERE tbl_name = 'packages' ORDER BY name")) {
                out.push_back(s);
            }
        }
        return out;
    }
};

TEST_P(ExistingTables, MissingColumnsAndAMissingIndexAreAddedWithTheRowsKept) {
    ASSERT_EQ(db_->run({"--action", "migrate"}).status, 0);
    insertPackage(1, 1, "left-pad");
    db_->exec("ALTER TABLE registries DROP COLUMN scan_by_default");
    db_->exec("ALTER TABLE packages DROP COLUMN upstream_url");
    db_->exec(dropIndex("vulnerabilities", "idx_vuln_severity"));
    forgetMigration();

    ToolRun run = db_->run({"--action", "migrate"});
    ASSERT_EQ(run.status, 0) << run.out;
    const bool sqlite = is(DialectKind::Sqlite);
    // Vectors compare in order, so this also fixes the sequence: the column of registries, the
    // column of packages, then the index.
    EXPECT_EQ(schemaChanges(tracedStatements(run.out)),
              (std::vector<std::string>{
                  "ALTER TABLE " + q("registries") + " ADD " + q("scan_by_default") +
                      (sqlite ? " numeric" : " boolean") + " NOT NULL DEFAULT true",
                  "ALTER TABLE " + q("packages") + " ADD " + q("upstream_url") + (sqlite ? " text" : " varchar(1024)"),
                  createIndex(storeIndex("idx_vuln_severity")),
              }));
    // The CASE turns the flag into the same text in every dialect. The three seed rows existed
    // before the column returned, so 'on' comes from its default.
    EXPECT_EQ(rows("SELECT name, CASE WHEN scan_by_default THEN 'on' ELSE 'off' END FROM registries ORDER BY id"),
              (std::vector<std::string>{"npm|on", "pypi|on", "go|on"}));
    // upstream_url has no default, so the row that was kept reads null there.
    EXPECT_EQ(rows("SELECT id, registry_id, name, storage_key, upstream_url FROM packages"),
              std::vector<std::string>{"1|1|left-pad|key-1|<null>"});
    EXPECT_EQ(catalogIndexes(*db_), storeIndexTexts());
}

TEST_P(ExistingTables, AMissingForeignKeyIsAddedAndTheChildRowsSurvive) {
    ASSERT_NO_FATAL_FAILURE(migrateThenRemoveRegistryKey());
    // One fewer than the five expected after the repair, which proves the key is really gone
    // before the second run.
    ASSERT_EQ(catalogForeignKeys(*db_).size(), 4u);
    const auto packageRows = rows("SELECT * FROM packages");
    forgetMigration();

    ToolRun run = db_->run({"--action", "migrate"});
    ASSERT_EQ(run.status, 0) << run.out;
    std::vector<std::string> expected = registryKeyAddition();
    if (is(DialectKind::Sqlite)) {
        // The rebuild drops the table's indexes with the old table; they are created again.
        for (const auto& index : kStoreIndexes) {
            if (index.table == "packages") expected.push_back(createIndex(index));
        }
    }
    EXPECT_EQ(schemaChanges(tracedStatements(run.out)), expected);
    EXPECT_THAT(catalogForeignKeys(*db_),
                ::testing::Contains("fk_packages_registry packages(registry_id) -> registries(id) "
                                    "ON DELETE RESTRICT ON UPDATE CASCADE"));
    EXPECT_EQ(catalogForeignKeys(*db_).size(), 5u);
    EXPECT_EQ(catalogIndexes(*db_), storeIndexTexts());
    EXPECT_EQ(rows("SELECT * FROM packages"), packageRows);
    EXPECT_EQ(packageChildren(1), "metadata=1 scans=1 findings=1");
    // Package 1 belongs to registry 1, so a working RESTRICT key must refuse the delete; a
    // non-empty error text is the sign of that.
    EXPECT_NE(db_->execError("DELETE FROM registries WHERE id = 1"), "");
}

TEST_P(ExistingTables, AForeignKeyThatRowsViolateFailsTheStepAndLeavesTheTableAsItWas) {
    ASSERT_NO_FATAL_FAILURE(migrateThenRemoveRegistryKey());
    // Registry 99 does not exist. The row is accepted only because the key was removed first, so
    // this has to follow the helper.
    insertPackage(2, 99, "orphan");
    const auto before = packagesSnapshot();
    forgetMigration();

    ToolRun run = db_->run({"--action", "migrate"});
    EXPECT_EQ(run.status, 1);
    // The backslashes in the raw string are literal: the log prints the error inside quotes and
    // escapes the quotes it contains.
    const std::string violation =
        is(DialectKind::Postgres)
            ? R"(insert or update on table \"packages\" violates foreign key constraint \"fk_packages_registry\")"
        : is(DialectKind::Mysql) ? "Cannot add or update a child row: a foreign key constraint fails"
                                     : "FOREIGN KEY constraint failed";
    EXPECT_THAT(plain(run.out), HasSubstr("FTL Migration failed error=\"migration failed: "));
    EXPECT_THAT(plain(run.out), HasSubstr(violation));
    // On SQLite the list still ends with enforcement switched back on, although the check failed;
    // the indexes are not created again, as the step stops there.
    EXPECT_EQ(schemaChanges(tracedStatements(run.out)), registryKeyAddition());
    EXPECT_EQ(packagesSnapshot(), before);
    EXPECT_EQ(packageChildren(1), "metadata=1 scans=1 findings=1");
    // No tracking row may remain, or the failed migration would count as applied.
    EXPECT_EQ(db_->scalar("SELECT count(*) FROM pakstow_migrations"), "0");
}

INSTANTIATE_DIALECTS(ExistingTables);

}  // namespace
}  // namespace e2e
