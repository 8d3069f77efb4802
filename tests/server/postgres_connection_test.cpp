#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "db/postgres/connection.hpp"
#include "postgres_fixture.hpp"
#include "tcp_options.hpp"

namespace e2e {
namespace {

/// Sessions the connection layer opens on the test database.
class PostgresConnect : public PostgresTest {};

TEST_P(PostgresConnect, RunTimeParametersReachTheServer) {
    const std::string uri = "postgres://" + user() + ":" + password() + "@127.0.0.1:" + port() + "/" + database_;
    struct Case {
        std::string connString;
        std::string query;
        std::string expected;
    };
    const Case cases[] = {
        {dsn("TimeZone=Europe/Berlin"), "SHOW timezone", "Europe/Berlin"},
        {uri + "?timezone=UTC", "SHOW timezone", "UTC"},
        {dsn("application_name=migrator"), "SHOW application_name", "migrator"},
        {uri + "?application_name=migrator&search_path=app,%20public", "SHOW search_path", "app, public"},
        {dsn("DateStyle='ISO, DMY'"), "SHOW DateStyle", "ISO, DMY"},
        {dsn("options='-c work_mem=5MB' statement_timeout=7s"),
         "SELECT current_setting('work_mem') || ' ' || current_setting('statement_timeout')", "5MB 7s"},
        {dsn("sslmode=disable"), "SELECT ssl::text FROM pg_stat_ssl WHERE pid = pg_backend_pid()", "false"},
        {dsn("sslmode=require"), "SELECT ssl::text FROM pg_stat_ssl WHERE pid = pg_backend_pid()", "true"},
        {dsn("sslmode=verify-full sslrootcert=" + var("TEST_TLS_CA"), "localhost"),
         "SELECT ssl::text FROM pg_stat_ssl WHERE pid = pg_backend_pid()", "true"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        auto h = open(c.connString);
        ASSERT_TRUE(h);
        EXPECT_EQ(scalar(*h, {c.query, {}}), c.expected);
    }
}

// The dead-peer settings are defaults: the string's own values win.
TEST_P(PostgresConnect, ClientSocketsNoticeADeadPeer) {
    using ::testing::Contains;
    using ::testing::Pair;
    const struct {
        std::string settings;
        int idle, userTimeout;
    } cases[] = {
        {"", 10, 25000},
        {"keepalives_idle=77 tcp_user_timeout=9000", 77, 9000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        auto h = open(dsn(c.settings));
        ASSERT_TRUE(h);
        ASSERT_EQ(scalar(*h, {"SELECT 1", {}}), "1");
        EXPECT_THAT(deadPeerOptionsOfSocketsTo(std::stoi(port())), Contains(Pair(c.idle, c.userTimeout)));
    }
}

// The server watches the session as closely, unless someone set its watch already; through the
// pooler the settings land on the pooled connection, and the run goes on as usual.
TEST_P(PostgresConnect, TheServerWatchesTheSessionUnlessItsSettingsAreSet) {
    const std::string watch = "SELECT current_setting('tcp_keepalives_idle') || ' ' || "
                              "current_setting('tcp_keepalives_interval') || ' ' || "
                              "current_setting('tcp_keepalives_count') || ' ' || "
                              "coalesce(current_setting('client_connection_check_interval', true), 'none')";
    // Servers before 14 have no check of their client; they keep the keepalives. The pooler's server
    // is the PostgreSQL test server, whichever major the test runs on.
    const bool checks = postgresMajor() >= 14;
    const struct {
        std::string connString, expected;
    } cases[] = {
        {dsn(), checks ? "5 5 3 2s" : "5 5 3 none"},
        {dsn("options='-c tcp_keepalives_idle=33'"), checks ? "33 5 3 2s" : "33 5 3 none"},
        {dsn("tcp_keepalives_count=7"), checks ? "5 5 7 2s" : "5 5 7 none"},
        {var("TEST_PGBOUNCER_DSN"), "5 5 3 2s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.connString);
        auto h = open(c.connString);
        ASSERT_TRUE(h);
        EXPECT_EQ(scalar(*h, {watch, {}}), c.expected);
    }
}

TEST_P(PostgresConnect, StatementModesKeepOrLeaveNoPreparedStatements) {
    struct Case {
        std::string settings;
        std::string prepared;  // left on the server after three statement texts
    };
    const Case cases[] = {
        {"", "3"},
        {"default_query_exec_mode=cache_statement statement_cache_capacity=2", "2"},
        {"statement_cache_capacity=0", "0"},
        {"default_query_exec_mode=cache_describe", "0"},
        {"default_query_exec_mode=describe_exec", "0"},
        {"default_query_exec_mode=exec", "0"},
        {"default_query_exec_mode=simple_protocol", "0"},
    };
    const std::vector<db::Value> args{std::string("it's \\ $1 \"x\" ünï"), db::Value{}, std::int64_t{-5},
                                      true, 2.5, db::Bytes{"{\"k\": [1]}"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        auto h = open(dsn(c.settings));
        ASSERT_TRUE(h);
        // Parameters keep their values, and take their types from where they stand.
        EXPECT_EQ(scalar(*h, {"SELECT $1::text || '|' || coalesce($2, 'null') || '|' || $3 - 1 || '|' || "
                              "($4 AND true) || '|' || $5::float8 * 2 || '|' || ($6::jsonb -> 'k' ->> 0)",
                              args}),
                  "it's \\ $1 \"x\" ünï|null|-6|true|5|1");
        for (const char* table : {"pg_class", "pg_type"}) {
            ASSERT_EQ(scalar(*h, {std::string("SELECT count(*) > $1 FROM ") + table, {std::int64_t{0}}}), "t");
        }
        EXPECT_EQ(scalar(*h, {"SELECT count(*) FROM pg_prepared_statements", {}}), c.prepared);
    }
}

// A session the server ended is replaced by the next statement until the connection is held for an
// action; then that statement fails in the server's words, and every later one at once in the same.
TEST_P(PostgresConnect, ReplacesAnEndedSessionOnlyUntilTheConnectionIsHeld) {
    for (bool held : {false, true}) {
        SCOPED_TRACE(held ? "held" : "not held");
        auto h = open(dsn());
        ASSERT_TRUE(h);
        const db::Statement pid{"SELECT pg_backend_pid() + $1", {std::int64_t{0}}};
        const std::string first = scalar(*h, pid);
        if (held) (**h->pool()).holdConnection();
        // PostgreSQL 13 cannot wait in pg_terminate_backend: the test waits for the session to go.
        ASSERT_EQ(db_->scalar("SELECT pg_terminate_backend(" + first + ")"), "t");
        const std::string sessions = "SELECT count(*) FROM pg_stat_activity WHERE pid = " + first;
        for (int i = 0; i < 1000 && db_->scalar(sessions) != "0"; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_EQ(db_->scalar(sessions), "0");
        const std::string lost = scalar(*h, pid);
        // libpq words it from the server's message or from its own, as the two arrive.
        EXPECT_THAT(lost, ::testing::HasSubstr("terminating connection due to administrator command"));
        const std::string next = scalar(*h, pid);
        if (held) {
            EXPECT_EQ(next, "connection lost earlier in this action: " + lost);
        } else {
            EXPECT_THAT(next, ::testing::MatchesRegex("[0-9]+"));
            EXPECT_NE(next, first);
        }
    }
}

/// Stops a server process (SIGSTOP) until the end of the scope, or a minute at most, so that a test
/// that would wait for it for ever fails instead.
class StoppedProcess {
public:
    explicit StoppedProcess(pid_t pid) : pid_(pid), stopped_(::kill(pid, SIGSTOP) == 0) {
        if (stopped_) resume_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            done_.wait_for(lock, std::chrono::minutes(1), [this] { return finished_; });
            ::kill(pid_, SIGCONT);
        });
    }
    ~StoppedProcess() {
        if (!stopped_) return;
        {
            const std::lock_guard lock(mutex_);
            finished_ = true;
        }
        done_.notify_all();
        resume_.join();
    }
    bool stopped() const { return stopped_; }

private:
    pid_t pid_;
    bool stopped_;
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread resume_;
};

// Freeing prepared statements the cache let go of waits for the server like any statement: within
// the deadline of the statement at hand, and until a stop.
TEST_P(PostgresConnect, FreeingPreparedStatementsKeepsToTheDeadlineAndTheStop) {
    struct Case {
        std::string name;
        db::Deadline deadline;
        bool stop;
        std::string error;
    };
    const std::string host = "connection to server at \"127.0.0.1\", port " + port();
    const Case cases[] = {
        {"deadline", db::Deadline::after(std::chrono::seconds(1)), false, host + " failed: time-out of 1s ran out"},
        {"stop", db::Deadline{}, true, "interrupted by SIGTERM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db::StopRequest stop;
        auto pool = db::postgres::open(dsn(), {db::Deadline{}, &stop});
        ASSERT_TRUE(pool) << pool.error().text();
        auto backend = (*pool)->query("SELECT pg_backend_pid() + $1", std::vector<db::Value>{std::int64_t{0}});
        ASSERT_TRUE(backend) << backend.error().text();
        const pid_t pid = std::stoi(*backend->values.at(0).at(0));
        (*pool)->discardPreparedStatements();
        StoppedProcess server(pid);
        if (!server.stopped()) {
            SKIP_OR_FAIL("cannot stop the server process " + std::to_string(pid) + " (run as root or the server's user)");
        }
        std::thread stopper;
        if (c.stop) stopper = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            stop.request("interrupted by SIGTERM");
        });
        auto answered = (*pool)->ping(c.deadline);
        if (stopper.joinable()) stopper.join();
        ASSERT_FALSE(answered);
        EXPECT_EQ(answered.error().text(), c.error);
    }
}

TEST_P(PostgresConnect, SimpleProtocolRefusesAPlaceholderWithoutParameter) {
    auto h = open(dsn("default_query_exec_mode=simple_protocol"));
    ASSERT_TRUE(h);
    EXPECT_EQ(scalar(*h, {"SELECT $1::text, $2::text", {std::string("a")}}), "there is no parameter $2");
}

// The server ends the session while a statement runs (an administrator, a failover): the statement
// fails with the server's words as soon as the session ends, and the open transaction is gone.
TEST_P(PostgresConnect, ASessionKilledMidStatementFailsTheStatement) {
    db_->exec("CREATE TABLE t (n int)");
    auto h = open(dsn());
    ASSERT_TRUE(h);
    auto pool = h->pool();
    ASSERT_TRUE(pool) << pool.error().text();
    db::Connection& conn = **pool;
    ASSERT_TRUE(conn.begin());
    ASSERT_TRUE(conn.exec("INSERT INTO t VALUES (1)", {}));
    const std::string pid = scalar(*h, {"SELECT pg_backend_pid()", {}});
    auto running = std::async(std::launch::async, [&] { return conn.query("SELECT pg_sleep(600)", {}); });
    ASSERT_TRUE(eventually(
        [&] {
            return db_->scalar("SELECT count(*) FROM pg_stat_activity WHERE pid = " + pid +
                               " AND state = 'active' AND query = 'SELECT pg_sleep(600)'") == "1";
        },
        std::chrono::seconds(60)));
    EXPECT_EQ(db_->scalar("SELECT pg_terminate_backend(" + pid + ")"), "t");
    if (running.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "the statement went on after its session ended";
        std::abort();  // the thread cannot be ended otherwise
    }
    auto slept = running.get();
    ASSERT_FALSE(slept);
    // libpq words it from the server's message or from its own, as the two arrive.
    EXPECT_THAT(slept.error().text(), ::testing::HasSubstr("terminating connection due to administrator command"));
    EXPECT_EQ(db_->scalar("SELECT count(*) FROM t"), "0");
}

INSTANTIATE_DIALECTS(PostgresConnect, DialectKind::Postgres);

}  // namespace
}  // namespace e2e
