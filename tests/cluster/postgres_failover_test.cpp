#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "background_process.hpp"
#include "db/registry.hpp"
#include "operator_rows.hpp"
#include "postgres_pair.hpp"
#include "tool_output.hpp"

namespace e2e {
namespace {

using ::testing::AllOf;
using ::testing::AnyOf;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kApplication = "pakstow-failover";

// The primary is stopped hard in the middle of a run and its standby promoted: the run fails,
// and the same two-host string then finishes the store on the new primary, losing no row. The
// test stops and promotes servers, so it makes a pair of its own.
TEST(PostgresFailover, RunCutOffByAFailoverConvergesOnThePromotedStandby) {
    OwnTopology own("postgres", clusterDir() + "/failover");
    if (!own.topology()) SKIP_OR_FAIL(own.why());
    PostgresPair pair(*own.topology());
    auto db = pair.createDatabase(currentTestName());
    ASSERT_TRUE(db);

    addOperatorRows(*db);

    // A session of the operator's holds the registries in SHARE mode: the run makes the other tables
    // and their indexes, then waits to write the seed rows.
    auto holder = TestDatabase::attach(DialectKind::Postgres, pair.dsn(pair.primaryPort()));
    holder->exec("BEGIN");
    holder->exec("LOCK TABLE registries IN SHARE MODE");

    const std::string twoHosts =
        pair.dsn(pair.standbyPort() + "," + pair.primaryPort(),
                 std::string("target_session_attrs=read-write application_name=") + kApplication);
    auto run = startTool({"--driver", "postgres", "--dsn", twoHosts, "--action", "migrate"});
    std::string waiting;
    ASSERT_TRUE(waitUntil("the run waits for the held lock", kRunLimit, [&] {
        waiting = db->scalar(std::string("SELECT coalesce(max(query), '') FROM pg_stat_activity "
                                         "WHERE wait_event_type = 'Lock' AND application_name = '") + kApplication + "'");
        return !waiting.empty();
    })) << run->output();
    EXPECT_THAT(waiting, HasSubstr(R"(INSERT INTO "registries")"));
    // What the run made so far reaches the standby before the primary goes.
    ASSERT_TRUE(pair.waitReplayed());
    EXPECT_EQ(pair.onStandby()->scalar("SELECT count(*) FROM information_schema.tables WHERE table_name = 'audit_log'"),
              "1");

    const ToolRun crash = clusterScript({"postgres", "crash", own.topology()->dir()});
    ASSERT_EQ(crash.status, 0) << crash.out << crash.err;
    const ToolRun cut = run->finish(kRunLimit);
    EXPECT_EQ(cut.status, 1) << cut.out;
    // The server's last word, if it had time for one, or the lost connection.
    EXPECT_THAT(fatalError(cut), AllOf(HasSubstr("migration failed: "),
                                       AnyOf(HasSubstr("server closed the connection unexpectedly"),
                                             HasSubstr("terminating connection"))));
    EXPECT_THAT(plain(cut.out), Not(HasSubstr("All migrations applied")));

    const ToolRun promote = clusterScript({"postgres", "promote", own.topology()->dir()});
    ASSERT_EQ(promote.status, 0) << promote.out << promote.err;
    const ToolRun again = runToolWithin(kRunLimit, {"--driver", "postgres", "--dsn", twoHosts, "--action", "migrate"});
    ASSERT_EQ(again.status, 0) << again.out;
    EXPECT_THAT(again.out, HasSubstr("Migration completed successfully"));

    auto promoted = pair.onStandby();
    expectFullStore(storeSnapshot(*promoted), DialectKind::Postgres, kOperatorData);
    expectOperatorRows(*promoted);
}

}  // namespace
}  // namespace e2e
