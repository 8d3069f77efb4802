// A run never waits without bound before its work, and a stop by SIGINT or SIGTERM leaves nothing
// running on the server. Every run here has a watchdog; what the tests wait for is what the server
// (or, for SQLite, the process) shows, never a pause of a guessed length.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>

#include "db/registry.hpp"
#include "dialect_fixture.hpp"
#include "silent_server.hpp"
#include "tool_output.hpp"

namespace e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

/// Far longer than any of these runs takes; a run still going then is hanging.
constexpr auto kWatchdog = std::chrono::seconds(120);

std::ostream& nowhere() {
    static std::ofstream sink("/dev/null");
    return sink;
}

/// Whether the main thread of `pid` waits in poll(), which the SQLite connection does only while
/// the database is locked (and the readiness wait between pings).
bool waitsInPoll(pid_t pid) {
    std::ifstream syscall("/proc/" + std::to_string(pid) + "/syscall");
    std::string number;
    syscall >> number;
    return number == "7" || number == "271";  // poll, ppoll
}

std::string sqliteFile(const std::string& name) {
    const auto dir = std::filesystem::temp_directory_path() / ("pakstow-bounded-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::remove(dir / name);
    return (dir / name).string();
}

/// Runs the tool in the background with `args` until it ends or the watchdog fires.
ToolRun runWithWatchdog(const std::vector<std::string>& args) {
    ToolRun run = ToolProcess(args).finish(kWatchdog);
    EXPECT_FALSE(run.watchdogFired) << run.out;
    return run;
}

/// A session of the test's own holding a lock that the tool's next statement waits for: the
/// tracking table on the servers, the write lock of the file on SQLite.
class Lock {
public:
    Lock(const TestDatabase& db) : kind_(db.kind()) {
        auto h = db::connectToDatabase(db.driver(), db.dsn(), trace_);
        if (!h) ADD_FAILURE() << h.error().text();
        if (h) handle_ = std::move(*h);
        switch (kind_) {
        case DialectKind::Postgres:
            exec("BEGIN");
            exec("LOCK TABLE pakstow_migrations IN ACCESS EXCLUSIVE MODE");
            break;
        case DialectKind::Mysql: exec("LOCK TABLES pakstow_migrations WRITE"); break;
        case DialectKind::Sqlite: exec("BEGIN IMMEDIATE"); break;
        }
    }
    ~Lock() { release(); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    void release() {
        if (!handle_) return;
        exec(kind_ == DialectKind::Postgres ? "COMMIT" : kind_ == DialectKind::Mysql ? "UNLOCK TABLES"
                                                                                            : "ROLLBACK");
        if (auto pool = handle_->pool()) (*pool)->close();
        handle_.reset();
    }

private:
    void exec(const std::string& sql) {
        if (!handle_) return;
        if (auto r = handle_->exec({sql, {}}); !r) ADD_FAILURE() << sql << ": " << r.error().text();
    }

    DialectKind kind_;
    db::TraceLog trace_{nowhere()};
    std::unique_ptr<db::Database> handle_;
};

class BoundedRun : public DialectTest {
protected:
    /// Creates the tracking table that the lock of the servers is taken on.
    void migrate() {
        ToolRun run = db_->run({"--action", "migrate"});
        ASSERT_EQ(run.status, 0) << run.out;
    }

    /// A run whose next statement waits for Lock: a listing on the servers (after migrate()); on SQLite
    /// the migration of the empty file, which waits to write for as long as busy_timeout allows.
    std::unique_ptr<ToolProcess> startWaitingRun(std::vector<std::string> args = {}) {
        args.insert(args.end(), {"--action", is(DialectKind::Sqlite) ? "migrate" : "list"});
        return db_->start(args, is(DialectKind::Sqlite) ? "?_busy_timeout=3600000" : "");
    }

    /// The server's id of the tool's session once it waits for the lock; empty before.
    std::string waitingSession(const ToolProcess& tool) {
        switch (dialect()) {
        case DialectKind::Postgres:
            return db_->scalar("SELECT coalesce(min(pid)::text, '') FROM pg_stat_activity WHERE datname = "
                               "current_database() AND wait_event_type = 'Lock'");
        case DialectKind::Mysql:
            return db_->scalar("SELECT coalesce(min(ID), '') FROM information_schema.PROCESSLIST WHERE DB = DATABASE() "
                               "AND STATE = 'Waiting for table metadata lock'");
        case DialectKind::Sqlite: return waitsInPoll(tool.pid()) ? std::to_string(tool.pid()) : "";
        }
        return "";
    }

    /// Whether the server's session `id` of the tool has gone.
    bool sessionGone(const std::string& id) {
        switch (dialect()) {
        case DialectKind::Postgres:
            return db_->scalar("SELECT count(*) FROM pg_stat_activity WHERE pid = " + id) == "0";
        case DialectKind::Mysql:
            return db_->scalar("SELECT count(*) FROM information_schema.PROCESSLIST WHERE ID = " + id) == "0";
        case DialectKind::Sqlite: return true;  // no server: the process has ended
        }
        return false;
    }

    /// Whether the tool's session has waited for the lock for `seconds`, by the server's clock.
    bool waitedFor(int seconds) {
        const std::string n = std::to_string(seconds);
        if (is(DialectKind::Postgres)) {
            return db_->scalar("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND "
                               "wait_event_type = 'Lock' AND clock_timestamp() - query_start >= interval '" + n +
                               " seconds'") != "0";
        }
        return db_->scalar("SELECT count(*) FROM information_schema.PROCESSLIST WHERE DB = DATABASE() AND STATE = "
                           "'Waiting for table metadata lock' AND TIME >= " + n) != "0";
    }

    /// What the waiting statement reports once it has been cancelled.
    std::string cancelledStatementError() const {
        switch (dialect()) {
        case DialectKind::Postgres: return "ERROR: canceling statement due to user request";
        case DialectKind::Mysql: return "Query execution was interrupted";
        case DialectKind::Sqlite: return "database is locked";
        }
        return "";
    }
};

TEST_P(BoundedRun, TheLargestTimeoutsLeaveTheRunAllTheTimeItNeeds) {
    for (const char* timeout : {"9223372036854775807ns", "2562047h47m16.854775807s"}) {
        SCOPED_TRACE(timeout);
        ToolRun run = db_->start({"--timeout", timeout, "--action", "migrate"})->finish(kWatchdog);
        EXPECT_FALSE(run.watchdogFired);
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_THAT(plain(run.out), HasSubstr("INF Database is ready attempts=1"));
    }
}

// Takes the whole 60-second readiness window: opening, bounded by that window instead of the time-out
// that has already passed, succeeds, and then every ping fails at once.
TEST_P(BoundedRun, AZeroTimeoutOpensAndRunsOutTheReadinessWindow) {
    const auto start = std::chrono::steady_clock::now();
    ToolRun run = db_->start({"--timeout", "0", "--log-level", "debug", "--action", "Migrate"})->finish(kWatchdog);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    EXPECT_FALSE(run.watchdogFired);
    EXPECT_EQ(run.status, 1);
    EXPECT_GE(seconds.count(), 60);
    const std::string out = plain(run.out);
    std::regex waiting("DBG Waiting for database\\.\\.\\. attempt=(\\d+)\n");
    int count = 0, last = 0;
    for (std::sregex_iterator it(out.begin(), out.end(), waiting), end; it != end; ++it) {
        ++count;
        last = std::stoi((*it)[1]);
        EXPECT_EQ(last, count);
    }
    EXPECT_GE(count, 29);
    EXPECT_LE(count, 32);
    EXPECT_THAT(out, HasSubstr("error=\"database not ready: timeout waiting for database after " +
                               std::to_string(last) + " attempts\""));
    EXPECT_THAT(out, Not(HasSubstr("unknown action")));
}

// Whatever bounded the opening must not stay on the connection: the action runs without a deadline.
TEST_P(BoundedRun, AStatementAfterOpeningMayOutlastTheTimeout) {
    if (is(DialectKind::Sqlite)) GTEST_SKIP() << "a file has no server to show how long a statement waited";
    migrate();
    Lock lock(*db_);
    auto tool = startWaitingRun({"--timeout", "2s"});
    ASSERT_TRUE(eventually([&] { return waitedFor(4); }, kWatchdog));
    lock.release();
    ToolRun run = tool->finish(kWatchdog);
    EXPECT_FALSE(run.watchdogFired);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_THAT(plain(run.out), HasSubstr("id=202601030001"));
}

TEST_P(BoundedRun, ASignalCancelsTheWaitingStatementAndEndsTheRunByThatSignal) {
    if (!is(DialectKind::Sqlite)) migrate();
    for (int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        Lock lock(*db_);
        auto tool = startWaitingRun();
        std::string session;
        ASSERT_TRUE(eventually([&] { return !(session = waitingSession(*tool)).empty(); }, kWatchdog));
        tool->signal(sig);
        ToolRun run = tool->finish(kWatchdog);
        EXPECT_FALSE(run.watchdogFired);
        EXPECT_EQ(run.status, 128 + sig) << run.out;
        EXPECT_THAT(fatalErrorText(run), HasSubstr(cancelledStatementError())) << run.out;
        // The lock is still held, so only a cancel ends the statement on the server.
        EXPECT_TRUE(eventually([&] { return sessionGone(session); }, kWatchdog));
        lock.release();
        if (is(DialectKind::Sqlite)) {
            EXPECT_FALSE(tableExists("pakstow_migrations"));
        }
    }
}

// A backend that is stopped cannot take the cancel, so the first signal leaves the run waiting for it;
// only the second can end the run with its own signal.
TEST_P(BoundedRun, ASecondSignalEndsTheRunAtOnce) {
    if (!is(DialectKind::Postgres)) GTEST_SKIP() << "needs a server process of the run's own to pause";
    migrate();
    Lock lock(*db_);
    auto tool = startWaitingRun();
    std::string backend;
    ASSERT_TRUE(eventually([&] { return !(backend = waitingSession(*tool)).empty(); }, kWatchdog));
    const pid_t pid = std::stoi(backend);
    if (kill(pid, SIGSTOP) != 0) GTEST_SKIP() << "the server's processes belong to another user";
    struct Resume {
        pid_t pid;
        ~Resume() { kill(pid, SIGCONT); }
    } resume{pid};
    tool->signal(SIGINT);
    tool->signal(SIGTERM);
    ToolRun run = tool->finish(kWatchdog);
    EXPECT_FALSE(run.watchdogFired);
    EXPECT_EQ(run.status, 128 + SIGTERM) << run.out;
}

INSTANTIATE_DIALECTS(BoundedRun);

/// The servers' connection strings to a port on which nothing ever answers.
struct SilentCase {
    std::string driver, dsn, error;
};

std::vector<SilentCase> silentCases(int port) {
    const std::string p = std::to_string(port);
    const std::string postgres = "connection to server at \"127.0.0.1\", port " + p;
    return {
        {"postgres", "postgres://nobody:secret@127.0.0.1:" + p + "/app", postgres},
        {"postgres", "host=127.0.0.1 port=" + p + " user=nobody password=secret dbname=app", postgres},
        {"mysql", "nobody:secret@tcp(127.0.0.1:" + p + ")/app", "connection to server at 127.0.0.1:" + p},
    };
}

TEST(BoundedOpening, AServerThatNeverAnswersFailsTheRunAtItsTimeout) {
    SilentServer silent;
    for (const auto& c : silentCases(silent.port())) {
        SCOPED_TRACE(c.dsn);
        ToolRun run = runWithWatchdog({"--driver", c.driver, "--dsn", c.dsn, "--timeout", "2s", "--action", "list"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(fatalErrorText(run), "failed to connect to database: " + c.error + " failed: time-out of 2s ran out");
        EXPECT_THAT(run.out, Not(HasSubstr("secret")));
    }
}

TEST(BoundedOpening, ALockedSqliteFileFailsTheRunAtItsTimeout) {
    const std::string file = sqliteFile("locked.db");
    db::TraceLog trace(nowhere());
    auto holder = db::connectToDatabase("sqlite", file, trace);
    ASSERT_TRUE(holder) << holder.error().text();
    ASSERT_TRUE((*holder)->exec({"BEGIN EXCLUSIVE", {}}));
    // Switching to WAL needs the lock, and busy_timeout alone would wait an hour for it.
    ToolRun run = runWithWatchdog({"--driver", "sqlite", "--dsn", file + "?_journal=wal&_busy_timeout=3600000",
                                   "--timeout", "2s", "--action", "list"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(fatalErrorText(run), "failed to connect to database: database is locked");
    holder->reset();
    std::filesystem::remove(file);
}

TEST(StoppedRun, ASignalEndsTheOpeningAtOnce) {
    SilentServer silent;
    for (const auto& c : silentCases(silent.port())) {
        SCOPED_TRACE(c.dsn);
        ToolProcess tool({"--driver", c.driver, "--dsn", c.dsn, "--action", "list"});
        ASSERT_TRUE(silent.accept(kWatchdog));
        tool.signal(SIGTERM);
        ToolRun run = tool.finish(kWatchdog);
        EXPECT_FALSE(run.watchdogFired);
        EXPECT_EQ(run.status, 128 + SIGTERM);
        EXPECT_EQ(fatalErrorText(run), "failed to connect to database: interrupted by SIGTERM");
    }
}

TEST(StoppedRun, ASignalEndsTheReadinessWaitAtOnce) {
    const std::string file = sqliteFile("ready.db");
    ToolProcess tool({"--driver", "sqlite", "--dsn", file, "--timeout", "0", "--log-level", "debug"});
    ASSERT_TRUE(tool.waitForOutput("Waiting for database...", kWatchdog));
    tool.signal(SIGINT);
    ToolRun run = tool.finish(kWatchdog);
    EXPECT_FALSE(run.watchdogFired);
    EXPECT_EQ(run.status, 128 + SIGINT);
    EXPECT_EQ(fatalErrorText(run), "database not ready: interrupted by SIGINT");
    std::filesystem::remove(file);
}

}  // namespace
}  // namespace e2e
