#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "catalog_reader.hpp"
#include "store_fixture.hpp"
#include "tool_output.hpp"

namespace e2e {
namespace {

/// The tables in the order the rollback drops them.
const std::string kDropOrder[] = {
    "audit_log",       "download_stats_daily",    "download_stats_hourly", "download_events",
    "cve_bypasses",    "scan_results",            "package_vulnerabilities", "vulnerabilities",
    "package_metadata", "packages",               "registries",
};

class StoreRollback : public StoreTest {
protected:
    /// What dropping one table sends; on SQLite it depends on whether foreign keys are enforced.
    std::vector<std::string> drop(const std::string& table, bool foreignKeys) const {
        switch (dialect()) {
        case DialectKind::Postgres: return {"DROP TABLE IF EXISTS " + q(table) + " CASCADE"};
        case DialectKind::Mysql:
            return {"SET FOREIGN_KEY_CHECKS = 0;", "DROP TABLE IF EXISTS " + q(table) + " CASCADE",
                    "SET FOREIGN_KEY_CHECKS = 1;"};
        case DialectKind::Sqlite:
            if (!foreignKeys) return {"PRAGMA foreign_keys", "DROP TABLE IF EXISTS " + q(table)};
            return {"PRAGMA foreign_keys", "PRAGMA foreign_keys = OFF", "DROP TABLE IF EXISTS " + q(table),
                    "PRAGMA foreign_keys = ON"};
        }
        return {};
    }
    std::vector<std::string> rollbackStatements(bool foreignKeys) const {
        std::vector<std::string> out{"SELECT count(*) FROM " + q("pakstow_migrations") + " WHERE id = " +
                                     v("202601030001")};
        if (!is(DialectKind::Sqlite)) out.push_back("DROP VIEW IF EXISTS v_vulnerable_packages");
        if (is(DialectKind::Postgres)) out.push_back("DROP FUNCTION IF EXISTS create_next_month_partitions()");
        for (const auto& table : kDropOrder) {
            for (auto& s : drop(table, foreignKeys)) out.push_back(s);
        }
        out.push_back("DELETE FROM " + q("pakstow_migrations") + " WHERE id = " + v("202601030001"));
        return out;
    }
};

TEST_P(StoreRollback, RollbackAfterMigrateLeavesOnlyAnEmptyTrackingTable) {
    db_->enableSqliteForeignKeys();
    ASSERT_EQ(db_->run({"--action", "migrate"}).status, 0);
    insertPackage(1, 1, "left-pad");
    insertPackageChildren(1);

    ToolRun run = db_->run({"--action", "rollback"});
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(tracedStatements(run.out), rollbackStatements(true));
    EXPECT_EQ(catalogObjects(*db_), std::vector<std::string>{"pakstow_migrations"});
    EXPECT_EQ(db_->scalar("SELECT count(*) FROM pakstow_migrations"), "0");
}

TEST_P(StoreRollback, RollbackOfAStoreThatIsNotThereStillSendsEveryDrop) {
    db_->exec("CREATE TABLE pakstow_migrations (id varchar(255) PRIMARY KEY)");
    // Only SQLite's drops depend on whether foreign keys are enforced.
    for (bool foreignKeys : {false, true}) {
        if (foreignKeys && !is(DialectKind::Sqlite)) break;
        SCOPED_TRACE(foreignKeys ? "foreign keys enforced" : "foreign keys not enforced");
        if (foreignKeys) db_->enableSqliteForeignKeys();
        db_->exec("INSERT INTO pakstow_migrations (id) VALUES ('202601030001')");
        ToolRun run = db_->run({"--action", "rollback"});
        ASSERT_EQ(run.status, 0) << run.out;
        // Each drop of what is not there draws a notice from PostgreSQL, which goes nowhere.
        EXPECT_EQ(run.err, "");
        EXPECT_THAT(plain(run.out), ::testing::HasSubstr("INF ✓ Rollback completed"));
        EXPECT_EQ(tracedStatements(run.out), rollbackStatements(foreignKeys));
        EXPECT_EQ(catalogObjects(*db_), std::vector<std::string>{"pakstow_migrations"});
        EXPECT_EQ(db_->scalar("SELECT count(*) FROM pakstow_migrations"), "0");
    }
}

INSTANTIATE_DIALECTS(StoreRollback);

}  // namespace
}  // namespace e2e
