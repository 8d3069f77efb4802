// A run whose server is cut off (every packet dropped, no reset) ends by itself within a minute,
// whether it waits or sends, ends promptly when stopped, goes on when the network heals in time, is
// never cut while a healthy server makes it wait, and leaves nothing on a PostgreSQL server that
// commits later; a connect that gets no answer ends within its bound. Each test runs in a network
// namespace of its own, most with their own server listening on two addresses: the run goes to
// kRunAddress, which is cut, and the test's own sessions to kTestAddress, which stays. Every run has
// a watchdog; the bounds checked are the tool's promises, and what each took is printed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <iostream>
#include <thread>

#include "partition.hpp"
#include "run_tool.hpp"
#include "silent_server.hpp"
#include "test_databases.hpp"
#include "tool_output.hpp"

namespace e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using Clock = std::chrono::steady_clock;

constexpr auto kWatchdog = std::chrono::seconds(240);
const std::string kRunAddress = "127.0.0.3";
const std::string kTestAddress = "127.0.0.4";

/// A dead peer is noticed within this; a stop that cannot reach the server ends the run within this.
constexpr auto kDeadPeerBound = std::chrono::seconds(60);
constexpr auto kStopBound = std::chrono::seconds(8);

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void report(const std::string& what, double seconds) {
    std::cout << "[ measured ] " << ::testing::UnitTest::GetInstance()->current_test_info()->name() << ": " << what
              << " " << seconds << " s" << std::endl;
}

/// A test in a network namespace of its own, on one dialect.
class PrivateNetwork : public ::testing::TestWithParam<db::DialectKind> {
protected:
    void SetUp() override {
        if (const std::string why = enterPrivateNetwork(); !why.empty()) {
            if (envOr("CI") == "true") FAIL() << why;
            GTEST_SKIP() << why;
        }
    }

    db::DialectKind kind() const { return GetParam(); }
    bool postgres() const { return kind() == db::DialectKind::Postgres; }
};

class NetworkFault : public PrivateNetwork {
protected:
    void SetUp() override {
        PrivateNetwork::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        server_ = std::make_unique<NamespacedServer>(kind(), std::vector{kRunAddress, kTestAddress});
        ASSERT_TRUE(server_->started());
        run_ = TestDatabase::attach(kind(), server_->dsn(kRunAddress));
        check_ = TestDatabase::attach(kind(), server_->dsn(kTestAddress));
        lock_ = TestDatabase::attach(kind(), server_->dsn(kTestAddress));
        ToolRun migrated = check_->run({"--action", "migrate"});
        ASSERT_EQ(migrated.status, 0) << migrated.out;
    }

    /// A session of the test's own holds a lock on the tracking table: one that stops reads too, or
    /// with `writesOnly` (PostgreSQL) one that lets the run read and makes it wait to write.
    void lock(bool writesOnly = false) {
        if (postgres()) {
            lock_->exec("BEGIN");
            lock_->exec(std::string("LOCK TABLE pakstow_migrations IN ") +
                        (writesOnly ? "EXCLUSIVE" : "ACCESS EXCLUSIVE") + " MODE");
        } else {
            lock_->exec("LOCK TABLES pakstow_migrations WRITE");
        }
    }
    void unlock() { lock_->exec(postgres() ? "COMMIT" : "UNLOCK TABLES"); }

    /// The server's id of the run's session once it waits for the lock; empty before.
    std::string waitingSession() {
        if (postgres()) {
            return check_->scalar("SELECT coalesce(min(pid)::text, '') FROM pg_stat_activity WHERE "
                                  "datname = current_database() AND wait_event_type = 'Lock'");
        }
        return check_->scalar("SELECT coalesce(min(ID), '') FROM information_schema.PROCESSLIST WHERE "
                              "DB = DATABASE() AND STATE = 'Waiting for table metadata lock'");
    }
    bool sessionGone(const std::string& id) {
        const std::string sql = postgres() ? "SELECT count(*) FROM pg_stat_activity WHERE pid = " + id
                                           : "SELECT count(*) FROM information_schema.PROCESSLIST WHERE ID = " + id;
        return check_->scalar(sql) == "0";
    }
    /// Whether the run's session has waited for the lock for `seconds`, by the server's clock.
    bool waitedFor(int seconds) {
        const std::string n = std::to_string(seconds);
        if (postgres()) {
            return check_->scalar("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND "
                                  "wait_event_type = 'Lock' AND clock_timestamp() - query_start >= interval '" +
                                  n + " seconds'") != "0";
        }
        return check_->scalar("SELECT count(*) FROM information_schema.PROCESSLIST WHERE DB = DATABASE() AND "
                              "STATE = 'Waiting for table metadata lock' AND TIME >= " + n) != "0";
    }

    /// A run of `action` on the cut address, once its session waits for the lock.
    std::unique_ptr<ToolProcess> startWaitingRun(const std::string& action, std::string* session = nullptr) {
        auto tool = run_->start({"--action", action});
        std::string id;
        EXPECT_TRUE(eventually([&] { return !(id = waitingSession()).empty(); }, kWatchdog));
        if (session) *session = id;
        return tool;
    }

    /// What the client reports when its dead-peer settings gave up on the server.
    std::string deadPeerError() const {
        return postgres() ? "could not receive data from server: Connection timed out" : "Lost connection";
    }

    std::unique_ptr<NamespacedServer> server_;
    std::unique_ptr<TestDatabase> run_, check_, lock_;
};

TEST_P(NetworkFault, ACutWhileTheRunWaitsEndsItWithinAMinute) {
    lock();
    auto tool = startWaitingRun("list");
    cutOff(kRunAddress);
    const auto cut = Clock::now();
    ToolRun run = tool->finish(kWatchdog);
    const double took = secondsSince(cut);
    report("cut to exit", took);
    EXPECT_FALSE(run.watchdogFired);
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_THAT(fatalErrorText(run), HasSubstr(deadPeerError())) << run.out;
    EXPECT_LT(took, std::chrono::duration<double>(kDeadPeerBound).count());
    heal(kRunAddress);
}

TEST_P(NetworkFault, AStopDuringACutEndsTheRunBySignal) {
    lock();
    auto tool = startWaitingRun("list");
    cutOff(kRunAddress);
    const auto cut = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const auto stopped = Clock::now();
    tool->signal(SIGTERM);
    ToolRun run = tool->finish(kWatchdog);
    const double took = secondsSince(stopped);
    report("signal to exit", took);
    report("cut to exit", secondsSince(cut));
    EXPECT_FALSE(run.watchdogFired);
    EXPECT_EQ(run.status, 128 + SIGTERM) << run.out;
    EXPECT_THAT(fatalErrorText(run), HasSubstr("interrupted by SIGTERM")) << run.out;
    EXPECT_LT(took, std::chrono::duration<double>(kStopBound).count());
    heal(kRunAddress);
}

// While written data waits to be acknowledged, the kernel sends no keepalive probe: only
// TCP_USER_TIMEOUT ends the wait. The run is held (SIGSTOP) while the answer it waits for arrives,
// and the network is cut before it goes on, so the next statement it writes never gets through:
// under the cut the kernel keeps it queued and probes, as it would retransmit into a lossy network.
TEST_P(NetworkFault, ACutWhileTheRunSendsEndsItWithinAMinute) {
    ToolRun back = check_->run({"--action", "rollback"});
    ASSERT_EQ(back.status, 0) << back.out;
    lock(true);
    auto tool = startWaitingRun("migrate");
    auto queues = [&] { return tcpQueuesOf(tool->pid(), kRunAddress, server_->port()); };
    tool->signal(SIGSTOP);
    unlock();
    ASSERT_TRUE(eventually([&] { return queues() && queues()->unread > 0; }, kWatchdog));
    cutOff(kRunAddress);
    const auto cut = Clock::now();
    tool->signal(SIGCONT);
    EXPECT_TRUE(eventually([&] { return queues() && queues()->unacknowledged > 0 && queues()->sending; },
                           kWatchdog));
    ToolRun run = tool->finish(kWatchdog);
    const double took = secondsSince(cut);
    report("cut to exit", took);
    EXPECT_FALSE(run.watchdogFired);
    EXPECT_EQ(run.status, 1) << run.out;
    // On MySQL the statement cut off is a probe of the schema step, which reads its failure as an
    // answer: the client's error shows in the trace, and the fatal line has the next statement's,
    // whose new connection fails at once under the cut.
    EXPECT_THAT(run.out, HasSubstr(deadPeerError())) << run.out;
    EXPECT_LT(took, std::chrono::duration<double>(kDeadPeerBound).count());
    heal(kRunAddress);
}

// Healed before the probes give up: the connection never noticed, and the run goes on.
TEST_P(NetworkFault, ACutHealedWithinTheProbeWindowLeavesTheRunGoing) {
    lock();
    auto tool = startWaitingRun("list");
    cutOff(kRunAddress);
    std::this_thread::sleep_for(std::chrono::seconds(12));
    heal(kRunAddress);
    unlock();
    ToolRun run = tool->finish(kWatchdog);
    EXPECT_FALSE(run.watchdogFired);
    EXPECT_EQ(run.status, 0) << run.out;
}

// The server's kernel answers every probe, however long the statement waits.
TEST_P(NetworkFault, AHealthyLongWaitIsNotCutShort) {
    lock();
    auto tool = startWaitingRun("list");
    ASSERT_TRUE(eventually([&] { return waitedFor(100); }, kWatchdog));
    unlock();
    ToolRun run = tool->finish(kWatchdog);
    EXPECT_FALSE(run.watchdogFired);
    EXPECT_EQ(run.status, 0) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Servers, NetworkFault,
                         ::testing::Values(db::DialectKind::Postgres, db::DialectKind::Mysql),
                         [](const auto& p) { return dialectName(p.param); });

using SilentConnect = PrivateNetwork;

// A server too busy to accept drops the SYNs without an answer. Opening ends at the run's time-out,
// or, when that is longer (the default is ten minutes), once the connect has gone unanswered for
// TCP_USER_TIMEOUT.
TEST_P(SilentConnect, AnUnansweredConnectEndsWithinItsBound) {
    SilentServer listener;
    listener.fillAcceptQueue();
    auto target = TestDatabase::attach(kind(), partitionDsn(kind(), "127.0.0.1", listener.port(), "unused"));
    const std::string port = std::to_string(listener.port());
    const std::string failed = "failed to connect to database: connection to server at " +
                               (postgres() ? "\"127.0.0.1\", port " + port : "127.0.0.1:" + port) + " failed: ";
    struct Case {
        std::vector<std::string> timeout;
        std::string error;  // how the fatal line's error begins
        std::chrono::seconds bound;
    };
    const Case cases[] = {
        {{"--timeout", "5s"}, failed + "time-out of 5s ran out", std::chrono::seconds(8)},
        {{},
         postgres() ? failed + "Connection timed out"
                    : "failed to connect to database: Can't connect to server on '127.0.0.1' (110)",
         kDeadPeerBound},
    };
    for (const Case& c : cases) {
        const std::string name = c.timeout.empty() ? "default time-out" : "--timeout " + c.timeout[1];
        SCOPED_TRACE(name);
        std::vector<std::string> args{"--action", "list"};
        args.insert(args.end(), c.timeout.begin(), c.timeout.end());
        const auto start = Clock::now();
        ToolRun run = target->start(args)->finish(kWatchdog);
        const double took = secondsSince(start);
        report(name + ": start to exit", took);
        EXPECT_FALSE(run.watchdogFired);
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_THAT(fatalErrorText(run), StartsWith(c.error)) << run.out;
        EXPECT_LT(took, std::chrono::duration<double>(c.bound).count());
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, SilentConnect, ::testing::Values(db::DialectKind::Postgres, db::DialectKind::Mysql),
                         [](const auto& p) { return dialectName(p.param); });

using PostgresNetworkFault = NetworkFault;

// The server watches the run's connection too: the backend that waited to write ends when its
// client is gone, so once the lock frees, nothing the run reported as failed commits after all.
TEST_P(PostgresNetworkFault, AStatementCutOffNeverCommits) {
    ToolRun back = check_->run({"--action", "rollback"});
    ASSERT_EQ(back.status, 0) << back.out;
    const std::string applied = check_->scalar("SELECT count(*) FROM pakstow_migrations");
    lock(true);
    std::string session;
    auto tool = startWaitingRun("migrate", &session);
    cutOff(kRunAddress);
    const auto cut = Clock::now();
    EXPECT_TRUE(eventually([&] { return sessionGone(session); }, kWatchdog));
    report("cut to the server ending the session", secondsSince(cut));
    ToolRun run = tool->finish(kWatchdog);
    report("cut to exit", secondsSince(cut));
    EXPECT_EQ(run.status, 1) << run.out;
    heal(kRunAddress);
    unlock();
    EXPECT_EQ(check_->scalar("SELECT count(*) FROM pakstow_migrations"), applied);
    EXPECT_TRUE(sessionGone(session));
}

INSTANTIATE_TEST_SUITE_P(Servers, PostgresNetworkFault, ::testing::Values(db::DialectKind::Postgres),
                         [](const auto& p) { return dialectName(p.param); });

}  // namespace
}  // namespace e2e
