#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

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

/// What keeps some drops of a rollback from happening, and how it goes away.
struct DropRefusal {
    DialectKind dialect;
    std::string name;
    std::function<void()> hold, release;
    /// The tool's connection string for both rollbacks: the time limit it waits under, or another account.
    std::function<std::string()> dsn;
    std::string error;              // the fatal line's error after "rollback failed: "
    std::vector<std::string> left;  // the objects still there afterwards, besides the tracking table
};

/// The error of a rollback that could not drop `objects` ("table packages"), each refused in `words`.
std::string dropsFailed(const std::vector<std::string>& objects,
                        const std::function<std::string(const std::string&)>& words) {
    std::string text = "could not drop " + std::to_string(objects.size()) +
                       (objects.size() == 1 ? " object" : " objects") +
                       " of the store, so the migration stays recorded; run the same rollback again once the cause "
                       "is gone to finish it, then migrate for a fresh store: ";
    for (std::size_t i = 0; i < objects.size(); ++i) {
        text += (i ? "\n" : "") + objects[i] + ": " + words(objects[i].substr(objects[i].find(' ') + 1));
    }
    return text;
}

TEST_P(StoreRollback, RefusedDropsFailTheRollbackWhichTheSameCommandFinishesOnceTheCauseIsGone) {
    constexpr auto kWatchdog = std::chrono::seconds(120);
    const std::string database = is(DialectKind::Sqlite) ? "" : db_->scalar(is(DialectKind::Postgres)
                                                                              ? "SELECT current_database()"
                                                                              : "SELECT DATABASE()");
    // A session of the test's own, apart from the handle that checks.
    auto holder = TestDatabase::attach(dialect(), db_->dsn());
    // Roles and accounts belong to the whole server, where no other test uses these names.
    const std::string owner = "pk_rollback_owner", account = "pk_rollback_nodrop";
    const std::string plainDsn = db_->dsn();
    std::vector<std::string> everyTable;
    for (const auto& table : kDropOrder) everyTable.push_back("table " + table);
    std::vector<std::string> everyObject{"view v_vulnerable_packages"};
    everyObject.insert(everyObject.end(), everyTable.begin(), everyTable.end());
    const auto lockTimeout = [](const std::string&) { return std::string("ERROR: canceling statement due to lock timeout"); };

    const DropRefusal cases[] = {
        // The drops of the tables that hold a foreign key to packages, and of packages, wait for the lock.
        {DialectKind::Postgres, "another session holds a lock on packages under lock_timeout",
         [&] {
             holder->exec("BEGIN");
             holder->exec("LOCK TABLE packages IN ACCESS SHARE MODE");
         },
         [&] { holder->exec("COMMIT"); }, [&] { return plainDsn + " options='-c lock_timeout=300ms'"; },
         dropsFailed({"table scan_results", "table package_vulnerabilities", "table package_metadata", "table packages",
                      "table registries"},
                     lockTimeout),
         {"package_metadata", "package_vulnerabilities", "packages", "registries", "scan_results"}},
        // The owner of the database owns the schema, and may drop whatever is in it: it goes to the other
        // role too.
        {DialectKind::Postgres, "another role owns packages and the database",
         [&] {
             db_->exec("DROP ROLE IF EXISTS " + owner);
             db_->exec("CREATE ROLE " + owner);
             db_->exec("GRANT " + owner + " TO CURRENT_USER");
             db_->exec("ALTER DATABASE " + database + " OWNER TO " + owner);
             db_->exec("ALTER TABLE packages OWNER TO " + owner);
             // So that the catalog shows it to the tool's role, and the test reads its rows.
             db_->exec("GRANT SELECT ON packages TO CURRENT_USER");
             db_->exec("REVOKE " + owner + " FROM CURRENT_USER");
         },
         [&] { db_->exec("GRANT " + owner + " TO CURRENT_USER"); }, [&] { return plainDsn; },
         dropsFailed({"table packages"},
                     [](const std::string&) { return "ERROR: must be owner of table packages"; }),
         {"packages"}},
        {DialectKind::Mysql, "another session holds a lock on packages under lock_wait_timeout",
         [&] { holder->exec("LOCK TABLES packages READ"); }, [&] { holder->exec("UNLOCK TABLES"); },
         [&] { return plainDsn + "?lock_wait_timeout=1"; },
         dropsFailed({"table packages"},
                     [](const std::string&) { return "Lock wait timeout exceeded; try restarting transaction"; }),
         {"packages"}},
        {DialectKind::Mysql, "an account without the DROP privilege",
         [&] {
             db_->exec("DROP USER IF EXISTS '" + account + "'@'%'");
             db_->exec("CREATE USER '" + account + "'@'%' IDENTIFIED BY 'rollback-test'");
             db_->exec("GRANT SELECT, INSERT, UPDATE, DELETE ON `" + database + "`.* TO '" + account + "'@'%'");
         },
         [&] { db_->exec("GRANT DROP ON `" + database + "`.* TO '" + account + "'@'%'"); },
         [&] { return withMysqlUser(plainDsn, account, "rollback-test"); },
         dropsFailed(everyObject,
                     [&](const std::string& name) {
                         return "DROP command denied to user 'pk_rollback_nodrop'@'127.0.0.1' for table `" + database +
                                "`.`" + name + "`";
                     }),
         {"audit_log", "cve_bypasses", "download_events", "download_stats_daily", "download_stats_hourly",
          "package_metadata", "package_vulnerabilities", "packages", "registries", "scan_results",
          "v_vulnerable_packages", "vulnerabilities"}},
        {DialectKind::Sqlite, "another connection holds the write lock past _busy_timeout",
         [&] { holder->exec("BEGIN IMMEDIATE"); }, [&] { holder->exec("COMMIT"); },
         [&] { return plainDsn + "?_busy_timeout=100"; },
         dropsFailed(everyTable, [](const std::string&) { return "database is locked"; }),
         {"audit_log", "cve_bypasses", "download_events", "download_stats_daily", "download_stats_hourly",
          "package_metadata", "package_vulnerabilities", "packages", "registries", "scan_results", "vulnerabilities"}},
    };
    for (const DropRefusal& c : cases) {
        if (c.dialect != dialect()) continue;
        SCOPED_TRACE(c.name);
        ASSERT_EQ(db_->run({"--action", "migrate"}).status, 0);
        insertPackage(1, 1, "left-pad");
        insertPackageChildren(1);
        c.hold();
        const std::vector<std::string> rollback{"--driver", db_->driver(), "--dsn", c.dsn(), "--action", "rollback"};

        ToolRun failed = ToolProcess(rollback).finish(kWatchdog);
        EXPECT_EQ(failed.status, 1) << failed.out;
        EXPECT_EQ(fatalErrorText(failed), "rollback failed: " + c.error) << failed.out;
        EXPECT_EQ(db_->scalar("SELECT id FROM pakstow_migrations"), "202601030001");
        std::vector<std::string> left = c.left;
        left.push_back("pakstow_migrations");
        std::sort(left.begin(), left.end());
        EXPECT_EQ(catalogObjects(*db_), left);
        // The operator's rows stay with their tables.
        if (std::ranges::count(left, "packages")) {
            EXPECT_EQ(db_->scalar("SELECT name FROM packages"), "left-pad");
        }
        if (std::ranges::count(left, "scan_results")) {
            EXPECT_EQ(db_->scalar("SELECT count(*) FROM scan_results"), "1");
        }
        if (is(DialectKind::Mysql)) {
            // Foreign-key checks come back on the pinned connection after each refused drop too.
            const auto statements = tracedStatements(failed.out);
            const auto drop = std::ranges::find(statements, "DROP TABLE IF EXISTS `packages` CASCADE");
            ASSERT_NE(drop, statements.end());
            EXPECT_EQ(*std::next(drop), "SET FOREIGN_KEY_CHECKS = 1;");
        }

        // The step stays recorded: migrate only looks, and brings back nothing that was dropped.
        const ToolRun migrate = db_->run({"--action", "migrate"});
        EXPECT_EQ(migrate.status, 0) << migrate.out;
        std::vector<std::string> looked = tableExistenceQueries("pakstow_migrations");
        looked.push_back("SELECT count(*) FROM " + q("pakstow_migrations") + " WHERE id = " + v("202601030001"));
        EXPECT_EQ(tracedStatements(migrate.out), looked);
        EXPECT_EQ(catalogObjects(*db_), left);

        c.release();
        const ToolRun finished = ToolProcess(rollback).finish(kWatchdog);
        EXPECT_EQ(finished.status, 0) << finished.out;
        EXPECT_THAT(plain(finished.out), ::testing::HasSubstr("INF ✓ Rollback completed"));
        EXPECT_EQ(catalogObjects(*db_), std::vector<std::string>{"pakstow_migrations"});
        EXPECT_EQ(db_->scalar("SELECT count(*) FROM pakstow_migrations"), "0");
    }
    if (is(DialectKind::Postgres)) {
        db_->exec("ALTER DATABASE " + database + " OWNER TO CURRENT_USER");
        db_->exec("DROP ROLE " + owner);
    }
    if (is(DialectKind::Mysql)) db_->exec("DROP USER '" + account + "'@'%'");
}

INSTANTIATE_DIALECTS(StoreRollback);

}  // namespace
}  // namespace e2e
