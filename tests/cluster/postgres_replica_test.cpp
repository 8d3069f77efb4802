/*
 * Runs the migration tool against a primary and its hot standby and checks which server each
 * connection string leads to. SetUp reads the topology and makes a database on the primary; the
 * tests then start the tool through tool() and judge it by exit status, output, store snapshots
 * and the servers' logs. The standby replays with a delay, so a test calls waitReplayed() after a
 * migration and before it relies on the standby's content.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "background_process.hpp"
#include "postgres_pair.hpp"
#include "store_snapshot.hpp"
#include "tool_output.hpp"

namespace e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

/// The primary and standby that ctest's fixture started for these tests, shared by them: nothing
/// here stops or promotes a server. Each test has a database of its own.
class PostgresReplica : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        topology_ = Topology::load(clusterDir() + "/postgres", &why);
        if (!topology_) SKIP_OR_FAIL(why);
        pair_.emplace(*topology_);
        db_ = pair_->createDatabase(currentTestName());
        // Null means that the database was not made or that the standby did not replay it in time;
        // the tests dereference db_ without a check of their own.
        ASSERT_TRUE(db_);
    }

    ToolRun tool(const std::string& dsn, const std::string& action) {
        return runToolWithin(kRunLimit, {"--driver", "postgres", "--dsn", dsn, "--action", action});
    }

    /// Whether a server's log shows the session of `application` reading the tracking table.
    static bool readTrackingTable(const std::string& log, const std::string& application) {
        // The "] " before the name and the colon after it bound the match, so
        // "pakstow-list-standby" does not match a session named "pakstow-list-prefer-standby".
        return fileHasLineWith(log, {"] " + application + ": LOG:", "pakstow_migrations"});
    }

    std::optional<Topology> topology_;
    // Optional because the pair takes its ports, user and log paths from the topology, which is
    // known only once SetUp has loaded it.
    std::optional<PostgresPair> pair_;
    std::unique_ptr<TestDatabase> db_;
};

TEST_F(PostgresReplica, WritableTargetMigratesOnThePrimaryAndTheStandbyReplaysTheWholeStore) {
    // With the standby first, a run reaches the primary only if the session attribute makes it
    // pass over the first host.
    const std::string standbyFirst = pair_->standbyPort() + "," + pair_->primaryPort();
    const struct {
        std::string_view form;
        std::string dsn;
    } cases[] = {
        {"keyword/value, read-write", pair_->dsn(standbyFirst, "target_session_attrs=read-write")},
        {"URI, primary", pair_->uri({pair_->standbyPort(), pair_->primaryPort()}, "target_session_attrs=primary")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        // Each form starts from an empty database.
        db_->exec("DROP SCHEMA public CASCADE");
        db_->exec("CREATE SCHEMA public");

        const ToolRun run = tool(c.dsn, "migrate");
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_THAT(run.out, HasSubstr("Migration completed successfully"));

        // Taken before the wait: waitReplayed() reads the primary's WAL position afterwards, so
        // the standby must by then show everything in this snapshot.
        const auto onPrimary = storeSnapshot(*db_);
        expectFullStore(onPrimary, DialectKind::Postgres);
        ASSERT_TRUE(pair_->waitReplayed());
        EXPECT_EQ(storeSnapshot(*pair_->onStandby()), onPrimary);
    }
}

TEST_F(PostgresReplica, ReadOnlyTargetsListOnTheStandby) {
    ToolRun migrate = tool(pair_->dsn(pair_->primaryPort()), "migrate");
    ASSERT_EQ(migrate.status, 0) << migrate.out;
    ASSERT_TRUE(pair_->waitReplayed());

    // The primary comes first in every string, so only the session kind sends a run to the standby.
    const std::string primaryFirst = pair_->primaryPort() + "," + pair_->standbyPort();
    const struct {
        std::string_view attrs;
        bool onStandby;
    } cases[] = {
        {"standby", true},
        {"prefer-standby", true},
        {"read-only", true},
        {"any", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attrs);
        // The logs are shared by all cases, so each case needs a session name of its own to find
        // its lines.
        const std::string application = "pakstow-list-" + std::string(c.attrs);
        const ToolRun run = tool(pair_->dsn(primaryFirst, "target_session_attrs=" + std::string(c.attrs) +
                                                              " application_name=" + application),
                                 "list");
        ASSERT_EQ(run.status, 0) << run.out;
        EXPECT_THAT(plain(run.out), HasSubstr("202601030001"));
        // Each server logs every statement with the application name of its session.
        EXPECT_EQ(readTrackingTable(pair_->standbyLog(), application), c.onStandby);
        // Checking both logs shows that the other server did not serve the list as well.
        EXPECT_EQ(readTrackingTable(pair_->primaryLog(), application), !c.onStandby);
    }
}

TEST_F(PostgresReplica, StandbyAloneRefusesToBeWrittenTo) {
    // With no session attribute the connection itself succeeds, and the run fails at its first
    // write.
    const ToolRun migrate = tool(pair_->dsn(pair_->standbyPort()), "migrate");
    EXPECT_EQ(migrate.status, 1) << migrate.out;
    EXPECT_EQ(fatalError(migrate),
              R"("migration failed: ERROR: cannot execute CREATE TABLE in a read-only transaction")");
    EXPECT_THAT(plain(migrate.out), Not(HasSubstr("All migrations applied")));

    // Here the standby is turned down while connecting, so the error names the connection and no
    // statement of the migration is reached.
    const ToolRun readWrite = tool(pair_->dsn(pair_->standbyPort(), "target_session_attrs=read-write"), "migrate");
    EXPECT_EQ(readWrite.status, 1) << readWrite.out;
    EXPECT_EQ(fatalError(readWrite), R"("failed to connect to database: connection to server at \"127.0.0.1\", port )" +
                                         pair_->standbyPort() + R"( failed: session is read-only")");
    EXPECT_THAT(plain(readWrite.out), Not(HasSubstr("Database is ready")));

    // db_ is a session on the primary, where both refused runs must have left the database empty.
    EXPECT_EQ(storeSnapshot(*db_), std::vector<std::string>{});
}

}  // namespace
}  // namespace e2e
