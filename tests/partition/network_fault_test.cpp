// A run whose server is cut off (every packet dropped, no reset, a new connect unanswered) ends by
// itself within a minute, whether it waits or sends, in a step that inspects its results or in one
// that does not; it does nothing on another connection after the loss, and the same command
// completes the store once the network heals. It ends promptly when stopped, goes on when the
// network heals in time, is never cut while a healthy server makes it wait, and leaves nothing on a
// PostgreSQL server that commits later; a connect that gets no answer ends within its bound. Each
// test runs in a network namespace of its own, most with their own server listening on two
// addresses: the run goes to kRunAddress, which is cut, and the test's own sessions to kTestAddress,
// which stays. Every run has a watchdog; the bounds checked are the tool's promises, and what each
// took is printed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <iostream>
#include <thread>

#include "dialect_fixture.hpp"
#include "partition.hpp"
#include "run_tool.hpp"
#include "silent_server.hpp"
#include "test_databases.hpp"
#include "tool_output.hpp"

namespace e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using Clock = std::chrono::steady_clock;

constexpr auto kWatchdog = std::chrono::seconds(240);
const std::string kRunAddress = "127.0.0.3";
const std::string kTestAddress = "127.0.0.4";

/// A dead peer is noticed within this; a stop that cannot reach the server ends the run within this.
constexpr auto kDeadPeerBound = std::chrono::seconds(60);
constexpr auto kStopBound = std::chrono::seconds(8);
/// How every statement after the loss of the run's connection fails.
const std::string kLostEarlier = "connection lost earlier in this action: ";

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void report(const std::string& what, double seconds) {
    std::cout << "[ measured ] " << ::testing::UnitTest::GetInstance()->current_test_info()->name() << ": " << what
              << " " << seconds << " s" << std::endl;
}

/// A test in a network namespace of its own, on one dialect. No DialectTest: it starts servers of its
/// own there instead of using a database on the shared test servers.
class PrivateNetwork : public ::testing::TestWithParam<DialectKind> {
protected:
    void SetUp() override {
        if (const std::string why = enterPrivateNetwork(); !why.empty()) SKIP_OR_FAIL(why);
    }

    DialectKind kind() const { return GetParam(); }
    bool postgres() const { return kind() == DialectKind::Postgres; }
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

    /// A table of the operator's beside the store, which no run may touch.
    void addOperatorRows() {
        check_->exec("CREATE TABLE operator_notes (id int PRIMARY KEY, note varchar(100) NOT NULL)");
        check_->exec("INSERT INTO operator_notes VALUES (1, 'keep'), (2, 'also keep')");
    }
    void expectOperatorRows() {
        EXPECT_EQ(check_->scalar("SELECT count(*) FROM operator_notes WHERE note IN ('keep', 'also keep')"), "2");
    }
    bool tableExists(const std::string& table) {
        return check_->scalar(std::string("SELECT count(*) FROM information_schema.tables WHERE table_schema = ") +
                              (postgres() ? "current_schema()" : "DATABASE()") + " AND table_name = '" + table +
                              "'") != "0";
    }

    /// Waits for the run cut off at `cut` to end, and checks that it ended by itself within the
    /// bound, failed, and did nothing after the loss: once a traced statement failed with `loss`,
    /// every later one was refused at once. Returns the run.
    ToolRun expectEndsAfterTheLoss(ToolProcess& tool, Clock::time_point cut, const std::string& loss) {
        ToolRun run = tool.finish(kWatchdog);
        const double took = secondsSince(cut);
        report("cut to exit", took);
        EXPECT_FALSE(run.watchdogFired);
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_LT(took, std::chrono::duration<double>(kDeadPeerBound).count());
        const auto records = tracedOutcomes(run.out);
        const auto lost = std::ranges::find_if(records, [&](const auto& r) { return r.error.find(loss) != std::string::npos; });
        for (auto it = lost == records.end() ? lost : std::next(lost); it != records.end(); ++it) {
            EXPECT_THAT(it->error, StartsWith(kLostEarlier + lost->error)) << it->sql;
        }
        return run;
    }
    /// Cuts the run's address off while `tool` waits there: see expectEndsAfterTheLoss.
    ToolRun cutOffAndExpectTheEnd(ToolProcess& tool) {
        cutOff(kRunAddress);
        return expectEndsAfterTheLoss(tool, Clock::now(), deadPeerError());
    }
    /// Heals the network, frees the lock, and runs `action` again through the address that was cut.
    ToolRun healAndRunAgain(const std::string& action) {
        heal(kRunAddress);
        unlock();
        return run_->run({"--action", action});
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
    addOperatorRows();
    // The run waits to read the tracking table; the answer it then gets is followed by the schema
    // step's statements, which go into the cut network.
    lock();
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
    // On PostgreSQL the statement cut off is the schema step's first. On MySQL it is a probe of the
    // schema step, which reads its failure as an answer ("no such table"): the statement that would
    // create the table is refused at once, and ends the run with the words of the loss.
    ToolRun run = expectEndsAfterTheLoss(*tool, cut, deadPeerError());
    EXPECT_THAT(fatalErrorText(run), HasSubstr(deadPeerError())) << run.out;
    if (!postgres()) {
        EXPECT_THAT(fatalErrorText(run), StartsWith("migration failed: " + kLostEarlier)) << run.out;
        EXPECT_TRUE(std::ranges::any_of(tracedOutcomes(run.out), [&](const auto& r) {
            return r.sql.starts_with("SELECT") && r.error.find(deadPeerError()) != std::string::npos;
        })) << run.out;
    }
    heal(kRunAddress);
    ToolRun again = run_->run({"--action", "migrate"});
    ASSERT_EQ(again.status, 0) << again.out;
    EXPECT_EQ(check_->scalar("SELECT count(*) FROM pakstow_migrations"), "1");
    EXPECT_TRUE(tableExists("registries"));
    EXPECT_TRUE(tableExists("audit_log"));
    expectOperatorRows();
}

// The drops of a rollback go on when a statement fails, but never on another connection: once the one
// it waited in is lost, each later drop fails at once, and the run ends after the last, within a
// minute. Run again after the network heals, it completes the rollback.
TEST_P(NetworkFault, ACutDuringTheRollbackDropsEndsItAndTheSameCommandCompletesIt) {
    addOperatorRows();
    // The test's own session reads the first table the rollback drops: the drop waits for it.
    if (postgres()) {
        lock_->exec("BEGIN");
        lock_->exec("LOCK TABLE audit_log IN ACCESS SHARE MODE");
    } else {
        lock_->exec("LOCK TABLES audit_log READ");
    }
    auto tool = startWaitingRun("rollback");
    ToolRun run = cutOffAndExpectTheEnd(*tool);
    // The drop that waited met the loss: the error names it once, then every object not dropped.
    EXPECT_THAT(fatalErrorText(run), StartsWith("rollback failed: could not drop 11 objects of the store")) << run.out;
    EXPECT_THAT(fatalErrorText(run), HasSubstr("the connection was lost: ")) << run.out;
    EXPECT_THAT(fatalErrorText(run), HasSubstr(deadPeerError())) << run.out;
    EXPECT_THAT(fatalErrorText(run), HasSubstr("\nnot dropped after the loss: table audit_log, ")) << run.out;
    EXPECT_TRUE(tableExists("registries"));
    EXPECT_EQ(check_->scalar("SELECT count(*) FROM pakstow_migrations"), "1");
    ToolRun again = healAndRunAgain("rollback");
    ASSERT_EQ(again.status, 0) << again.out;
    EXPECT_EQ(check_->scalar("SELECT count(*) FROM pakstow_migrations"), "0");
    for (const char* table : {"audit_log", "packages", "registries"}) EXPECT_FALSE(tableExists(table)) << table;
    expectOperatorRows();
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

INSTANTIATE_DIALECTS(NetworkFault, DialectKind::Postgres, DialectKind::Mysql);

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

INSTANTIATE_DIALECTS(SilentConnect, DialectKind::Postgres, DialectKind::Mysql);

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

// The extras of a migrate are best-effort too: a cut while one waits leaves the later ones refused at
// once, nothing made elsewhere and the migration unrecorded, so the same command, run again once the
// network heals, makes what is missing.
TEST_P(PostgresNetworkFault, ACutDuringTheExtrasEndsTheRunAndTheSameCommandCompletesThem) {
    addOperatorRows();
    // A store whose last run ended before its extras: the tables there, no record of the migration.
    check_->exec("DROP INDEX idx_packages_active");
    check_->exec("DELETE FROM pakstow_migrations");
    // A writer on packages: building an index on it waits.
    lock_->exec("BEGIN");
    lock_->exec("LOCK TABLE packages IN ROW EXCLUSIVE MODE");
    // The run checks the whole store first, which writes more trace than a pipe holds before the
    // extras: it is read up to the extra before the one that waits.
    auto tool = run_->start({"--action", "migrate"});
    ASSERT_TRUE(tool->waitForOutput("idx_vulnerabilities_references_gin", kWatchdog));
    ASSERT_TRUE(eventually([&] { return !waitingSession().empty(); }, kWatchdog));
    EXPECT_EQ(check_->scalar("SELECT query LIKE '%idx_packages_active%' FROM pg_stat_activity WHERE "
                             "datname = current_database() AND wait_event_type = 'Lock'"),
              "t");
    ToolRun run = cutOffAndExpectTheEnd(*tool);
    EXPECT_THAT(fatalErrorText(run), StartsWith("migration failed: " + kLostEarlier)) << run.out;
    EXPECT_THAT(plain(run.out), Not(HasSubstr("All migrations applied")));
    EXPECT_EQ(check_->scalar("SELECT count(*) FROM pakstow_migrations"), "0");
    ToolRun again = healAndRunAgain("migrate");
    ASSERT_EQ(again.status, 0) << again.out;
    EXPECT_EQ(check_->scalar("SELECT count(*) FROM pakstow_migrations"), "1");
    EXPECT_EQ(check_->scalar("SELECT count(*) FROM pg_indexes WHERE indexname = 'idx_packages_active'"), "1");
    expectOperatorRows();
}

INSTANTIATE_DIALECTS(PostgresNetworkFault, DialectKind::Postgres);

}  // namespace
}  // namespace e2e
