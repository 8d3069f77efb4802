#include <gtest/gtest.h>

#include <sstream>

#include "db/open.hpp"
#include "db/sqlite/connection.hpp"
#include "dialect_fixture.hpp"

namespace e2e {
namespace {

class SqliteConnect : public DialectTest {};

/// How another connection holds the file while ours begins a transaction.
enum class Holder { Reading, Reserving };

TEST_P(SqliteConnect, BeginsTransactionsWithTheLockOfTxlock) {
    db_->exec("CREATE TABLE t (n int)");
    db_->handle().pool().value()->close();
    struct Case {
        std::string lock;
        Holder holder;
        std::string error;
    };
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
            ASSERT_TRUE((*other)->query("SELECT count(*) FROM t", {}));
        } else {
            ASSERT_TRUE((*other)->exec("BEGIN IMMEDIATE", {}));
        }
        std::ostringstream traceOut;
        db::TraceLog trace(traceOut);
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

INSTANTIATE_TEST_SUITE_P(Sqlite, SqliteConnect, ::testing::Values(db::DialectKind::Sqlite), dialectTestName);

}  // namespace
}  // namespace e2e
