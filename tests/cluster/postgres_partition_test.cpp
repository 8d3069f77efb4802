// A primary cut off from the network in the middle of a run: nothing answers and nothing resets.
// The test runs in a network namespace of its own, with a primary and its hot standby on loopback
// addresses of their own. The run and the standby reach the primary at kPrimary, which is cut; the
// test's own sessions reach it at kPrimaryAside, which never is.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cluster.hpp"
#include "cut_off_run.hpp"
#include "operator_rows.hpp"
#include "partition.hpp"

namespace e2e {
namespace {

using ::testing::HasSubstr;

const std::string kPrimary = "127.0.0.3";
const std::string kPrimaryAside = "127.0.0.4";
const std::string kStandby = "127.0.0.5";
constexpr const char* kApplication = "pakstow-partition";

std::string migrationsRecorded(TestDatabase& db) {
    return db.scalar("SELECT CASE WHEN to_regclass('pakstow_migrations') IS NULL THEN 0 "
                     "ELSE (SELECT count(*) FROM pakstow_migrations) END");
}

// Cut off, the run ends within a minute; the promoted standby takes the same command and string.
// Healed without fencing, the old primary is writable again, comes first in the string, and takes
// the next run: two stores then go separate ways, which only the operator can prevent.
TEST(PostgresPartition, PrimaryCutOffMidRunThenFailoverAndAnUnfencedOldPrimary) {
    if (const std::string why = enterPrivateNetwork(); !why.empty()) SKIP_OR_FAIL(why);
    NamespacedServer primary(DialectKind::Postgres, {kPrimary, kPrimaryAside});
    ASSERT_TRUE(primary.started());
    auto standby = NamespacedServer::standbyOf(primary, kPrimary, {kStandby});
    ASSERT_TRUE(standby->started());
    auto old = TestDatabase::attach(DialectKind::Postgres, primary.dsn(kPrimaryAside));
    auto promoted = TestDatabase::attach(DialectKind::Postgres, standby->dsn(kStandby));

    addOperatorRows(*old);

    // The registries held in SHARE mode: the run makes the other tables, then waits to seed.
    auto holder = TestDatabase::attach(DialectKind::Postgres, primary.dsn(kPrimaryAside));
    holder->exec("BEGIN");
    holder->exec("LOCK TABLE registries IN SHARE MODE");
    const std::string twoHosts = primary.dsn(
        {kPrimary, kStandby}, std::string("target_session_attrs=read-write&application_name=") + kApplication);
    const std::vector<std::string> migrate = {"--driver", "postgres", "--dsn", twoHosts, "--action", "migrate"};
    ToolProcess run(migrate);
    ASSERT_TRUE(waitUntil("the run waits for the held lock", kCutWatchdog, [&] {
        return old->scalar(std::string("SELECT count(*) FROM pg_stat_activity WHERE wait_event_type = 'Lock' "
                                       "AND application_name = '") + kApplication + "'") == "1";
    }));
    // What the run made so far reaches the standby before the primary is cut off.
    const std::string written = old->scalar("SELECT pg_current_wal_lsn()");
    ASSERT_TRUE(waitUntil("the standby replays the primary's WAL", kCutWatchdog, [&] {
        return promoted->scalar("SELECT pg_last_wal_replay_lsn() >= '" + written + "'::pg_lsn") == "t";
    }));

    expectCutOffRunEnds(run, kPrimary, "could not receive data from server: Connection timed out");

    // Failover: the same command and string now pass over the unreachable host.
    ASSERT_EQ(promoted->scalar("SELECT pg_promote()"), "t");
    const ToolRun converged = ToolProcess(migrate).finish(kCutWatchdog);
    ASSERT_EQ(converged.status, 0) << converged.out;
    EXPECT_THAT(converged.out, HasSubstr("Migration completed successfully"));
    expectFullStore(storeSnapshot(*promoted), DialectKind::Postgres, kOperatorData);
    expectOperatorRows(*promoted);
    EXPECT_EQ(migrationsRecorded(*old), "0");

    // No fencing: the old primary, healed, still takes writes, and it comes first in the string.
    promoted->exec("INSERT INTO operator_notes VALUES (3, 'written after the failover')");
    // The server ended the cut-off run's session; only then does the lock go.
    ASSERT_TRUE(waitUntil("the old primary ends the cut-off session", kCutWatchdog, [&] {
        return old->scalar(std::string("SELECT count(*) FROM pg_stat_activity WHERE application_name = '") +
                           kApplication + "'") == "0";
    }));
    holder->exec("COMMIT");
    heal(kPrimary);
    const ToolRun split = ToolProcess(migrate).finish(kCutWatchdog);
    ASSERT_EQ(split.status, 0) << split.out;
    EXPECT_EQ(old->scalar("SELECT pg_is_in_recovery()"), "f");
    EXPECT_EQ(migrationsRecorded(*old), "1");
    expectFullStore(storeSnapshot(*old), DialectKind::Postgres, kOperatorData);
    expectOperatorRows(*old);
    EXPECT_EQ(migrationsRecorded(*promoted), "1");
    expectOperatorRows(*promoted, {"keep", "also keep", "written after the failover"});
}

}  // namespace
}  // namespace e2e
