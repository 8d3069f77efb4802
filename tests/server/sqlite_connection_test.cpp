/*
 * Checks how SQLite connections behave against a real lock holder and a real endless statement.
 * One test lets a second connection hold the database file and compares the outcome of begin() for
 * each `_txlock` value. The other runs a query on its own thread, requests a stop from the test
 * thread, and expects both that query and a later one to fail.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <sstream>

#include "db/registry.hpp"
#include "db/sqlite/connection.hpp"
#include "dialect_fixture.hpp"

namespace e2e {
namespace {

class SqliteConnect : public DialectTest {};

/// How another connection holds the file while ours begins a transaction.
enum class Holder { Reading, Reserving };

TEST_P(SqliteConnect, BeginsTransactionsWithTheLockOfTxlock) {
    db_->exec("CREATE TABLE t (n int)");
    // Leaves the file to `other` and the connection under test, so that the fixture's own
    // connection cannot add a lock.
    db_->handle().pool().value()->close();
    struct Case {
        std::string lock;
        Holder holder;
        std::string error;
    };
    // The exclusive case against a reader fails only with a rollback journal; in WAL mode,
    // exclusive acts like immediate and a reader would not block it.
    const Case cases[] = {
        {"deferred", Holder::Reading, ""},
        {"immediate", Holder::Reading, ""},
        {"exclusive", Holder::Reading, "database is locked"},
        {"deferred", Holder::Reserving, ""},
        {"immediate", Holder::Reserving, "database is locked"},
        {"exclusive", Holder::Reserving, "database is locked"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lock + (c.holder == Holder::Reading ? " while another reads" : " while another writes"));
        auto other = db::sqlite::open(db_->dsn());
        ASSERT_TRUE(other);
        if (c.holder == Holder::Reading) {
            ASSERT_TRUE((*other)->exec("BEGIN", {}));
            // A plain BEGIN takes no lock yet. This SELECT takes the shared lock, and the open
            // transaction keeps it until the ROLLBACK below.
            ASSERT_TRUE((*other)->query("SELECT count(*) FROM t", {}));
        } else {
            // Takes the reserved lock without writing: others may still start reading, but none
            // can reserve.
            ASSERT_TRUE((*other)->exec("BEGIN IMMEDIATE", {}));
        }
        std::ostringstream traceOut;
        db::TraceLog trace(traceOut);
        // With a busy timeout of 0 a lock conflict is reported at once instead of being retried.
        auto h = db::connectToDatabase("sqlite", db_->dsn() + "?_busy_timeout=0&_txlock=" + c.lock, trace);
        ASSERT_TRUE(h) << h.error().text();
        db::Connection& pool = *(*h)->pool().value();
        auto begun = pool.begin();
        EXPECT_EQ(begun ? "" : begun.error().text(), c.error);
        if (begun) {
            EXPECT_TRUE(pool.rollback());
        }
        ASSERT_TRUE((*other)->exec("ROLLBACK", {}));
    }
}

// A statement that computes rather than waits for a lock is interrupted too.
TEST_P(SqliteConnect, AStopInterruptsTheRunningStatement) {
    // Declared before the pool, which is given its address, so that it is destroyed after the
    // pool.
    db::StopRequest stop;
    auto pool = db::sqlite::open(db_->dsn(), {db::Deadline{}, &stop});
    ASSERT_TRUE(pool) << pool.error().text();
    std::atomic<bool> started{false};
    auto running = std::async(std::launch::async, [&] {
        started = true;
        // Counts for ever unless it is interrupted.
        return (*pool)->query("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c", {});
    });
    // The flag is set just before the query call, so the stop may still arrive ahead of the
    // statement.
    ASSERT_TRUE(eventually([&] { return started.load(); }, std::chrono::seconds(60)));
    stop.request("stopped by the test");
    if (running.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "the statement went on after the stop";
        // Returning would hang instead: the future of std::async waits in its destructor for the
        // thread to end.
        std::abort();  // the thread cannot be ended otherwise
    }
    auto counted = running.get();
    ASSERT_FALSE(counted);
    // Interrupted while it ran, or refused when the stop came first.
    EXPECT_THAT(counted.error().text(), ::testing::AnyOf("interrupted", "stopped by the test"));
    // The stop stays in force: even a trivial statement is now refused, with the text of the
    // request.
    auto later = (*pool)->query("SELECT 1", {});
    ASSERT_FALSE(later);
    EXPECT_EQ(later.error().text(), "stopped by the test");
}

INSTANTIATE_DIALECTS(SqliteConnect, DialectKind::Sqlite);

}  // namespace
}  // namespace e2e
