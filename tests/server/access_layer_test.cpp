#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "db/database.hpp"
#include "db/mysql/connection.hpp"
#include "db/postgres/connection.hpp"
#include "dialect_fixture.hpp"
#include "reconcile/reconciler.hpp"
#include "silent_server.hpp"

namespace e2e {
namespace {

using ::testing::HasSubstr;

class AccessLayer : public DialectTest {};

TEST_P(AccessLayer, DefaultTransactionsRollBackAFailedStatement) {
    db_->exec("CREATE TABLE t (id int PRIMARY KEY)");
    db::Database& h = db_->handle();
    const auto insert = db::buildStatement(h.syntax(), "INSERT INTO t (id) VALUES (?)", {db::Value{std::int64_t{1}}});
    ASSERT_TRUE(h.execInTransaction(insert));
    EXPECT_FALSE(h.execInTransaction(insert));  // duplicate key
    // Had the failed transaction been left open, PostgreSQL would refuse this one.
    auto second = db::buildStatement(h.syntax(), "INSERT INTO t (id) VALUES (?)", {db::Value{std::int64_t{2}}});
    ASSERT_TRUE(h.execInTransaction(second));
    EXPECT_EQ(db_->scalar("SELECT count(*) FROM t"), "2");
}

TEST_P(AccessLayer, PreparesEachStatementTextOnce) {
    if (is(DialectKind::Sqlite)) GTEST_SKIP() << "SQLite prepares in-process; nothing to observe";
    db::Database& h = db_->handle();
    auto count = [&] {
        return db::buildStatement(h.syntax(), "SELECT count(*) FROM information_schema.tables WHERE table_name = ?",
                                  {db::Value{std::string("nope")}});
    };
    auto prepares = [&]() -> long {
        if (is(DialectKind::Postgres)) {
            auto rows = h.query({"SELECT count(*) FROM pg_prepared_statements", {}});
            return rows ? std::stol(*rows->values[0][0]) : -1;
        }
        auto rows = h.query({"SHOW SESSION STATUS LIKE 'Com_stmt_prepare'", {}});
        return rows ? std::stol(*rows->values[0][1]) : -1;
    };
    ASSERT_TRUE(h.query(count()));
    const long before = prepares();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(h.query(count()));
    EXPECT_EQ(prepares(), before);
    h.discardPreparedStatements();
    ASSERT_TRUE(h.query(count()));
    EXPECT_EQ(prepares(), is(DialectKind::Postgres) ? before : before + 1);
}

// A text's first execution is prepared and run in one round trip; whichever half fails, the
// caller gets that half's error and the connection goes on in step with the server.
TEST_P(AccessLayer, AFailedFirstExecutionKeepsTheConnectionInStep) {
    db_->exec("CREATE TABLE t (id int NOT NULL PRIMARY KEY)");
    db::Database& h = db_->handle();
    const struct {
        std::string_view sql;
        db::Value arg;
        std::string_view error;  // a part of the error text, the same on every dialect
    } cases[] = {
        {"SELEC ?", db::Value{std::int64_t{1}}, "syntax"},                                // the prepare fails
        {"SELECT id FROM nope WHERE id = ?", db::Value{std::int64_t{1}}, "nope"},       // the prepare fails
        {"INSERT INTO t (id) VALUES (?)", db::Value{}, "id"},                          // the execution fails
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        auto failed = h.exec(db::buildStatement(h.syntax(), c.sql, {c.arg}));
        ASSERT_FALSE(failed);
        EXPECT_THAT(failed.error().text(), HasSubstr(c.error));
        auto next = h.query(db::buildStatement(h.syntax(), "SELECT count(*) FROM t WHERE id > ?",
                                               {db::Value{std::int64_t{0}}}));
        ASSERT_TRUE(next) << next.error().text();
        EXPECT_EQ(*next->values[0][0], "0");
    }
    auto inserted = h.exec(db::buildStatement(h.syntax(), "INSERT INTO t (id) VALUES (?)", {db::Value{std::int64_t{7}}}));
    ASSERT_TRUE(inserted) << inserted.error().text();
    EXPECT_EQ(db_->scalar("SELECT count(*) FROM t"), "1");
}

// A statement in a transaction of its own may go out with its begin and commit in one flight:
// a commit the server refuses is still the caller's failure, and nothing of it stays.
TEST_P(AccessLayer, ACommitRefusedAfterTheStatementFailsTheTransaction) {
    if (!is(DialectKind::Postgres)) GTEST_SKIP() << "needs a constraint checked at commit";
    db_->exec("CREATE TABLE t (id int, UNIQUE (id) DEFERRABLE INITIALLY DEFERRED)");
    db_->exec("INSERT INTO t VALUES (1)");
    db::Database& h = db_->handle();
    const auto insert = db::buildStatement(h.syntax(), "INSERT INTO t (id) VALUES (?)", {db::Value{std::int64_t{1}}});
    auto refused = h.execInTransaction(insert);
    ASSERT_FALSE(refused);
    EXPECT_THAT(refused.error().text(), HasSubstr("duplicate key"));
    auto next = h.execInTransaction(
        db::buildStatement(h.syntax(), "INSERT INTO t (id) VALUES (?)", {db::Value{std::int64_t{2}}}));
    ASSERT_TRUE(next) << next.error().text();
    EXPECT_EQ(db_->scalar("SELECT count(*) FROM t"), "2");
}

// Under autocommit a statement alone is a transaction of its own: MySQL sends a row insert
// without a begin and a commit around it. With autocommit off both go out as before, also when the
// statement fails, and nothing is left open.
TEST_P(AccessLayer, ARowInsertGoesAloneOnlyUnderAutocommit) {
    if (!is(DialectKind::Mysql)) GTEST_SKIP() << "the begin and commit of the others are left as they are";
    db_->exec("CREATE TABLE t (id int PRIMARY KEY)");
    db::Database& h = db_->handle();
    auto counter = [&](const std::string& name) {
        return std::stol(db_->scalar("SELECT variable_value FROM information_schema.session_status"
                                     " WHERE variable_name = '" + name + "'"));
    };
    auto insert = [&](std::int64_t id) {
        return h.execInTransaction(db::buildStatement(h.syntax(), "INSERT INTO t (id) VALUES (?)", {db::Value{id}}));
    };
    const struct {
        std::string_view autocommit;
        long sent;  // begins, and commits or rollbacks, per row insert
    } cases[] = {{"1", 0}, {"0", 1}};
    std::int64_t id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.autocommit);
        db_->exec("SET autocommit = " + std::string(c.autocommit));
        const long begins = counter("COM_BEGIN"), commits = counter("COM_COMMIT"), rollbacks = counter("COM_ROLLBACK");
        ASSERT_TRUE(insert(++id));
        EXPECT_FALSE(insert(id));  // duplicate key
        EXPECT_EQ(counter("COM_BEGIN") - begins, 2 * c.sent);
        EXPECT_EQ(counter("COM_COMMIT") - commits, c.sent);
        EXPECT_EQ(counter("COM_ROLLBACK") - rollbacks, c.sent);
        EXPECT_EQ(db_->scalar("SELECT @@in_transaction"), "0");
    }
    db_->exec("SET autocommit = 1");
    EXPECT_EQ(db_->scalar("SELECT count(*) FROM t"), "2");
}

TEST_P(AccessLayer, AColumnOrIndexTheRecordLacksFailsByName) {
    db_->exec("CREATE TABLE t (id int PRIMARY KEY)");
    const db::TableSpec table{.name = "t"};
    reconcile::SchemaReconciler reconciler(db_->handle());
    auto added = reconciler.AddMissingColumn(table, "nope");
    ASSERT_FALSE(added);
    EXPECT_EQ(added.error().text(), "failed to look up field with name: nope");
    auto rewritten = reconciler.RewriteColumn(table, "nope");
    ASSERT_FALSE(rewritten);
    EXPECT_EQ(rewritten.error().text(), is(DialectKind::Sqlite) ? "failed to alter field with name nope"
                                                                    : "failed to look up field with name: nope");
    auto indexed = reconciler.CreateNamedIndex(table, "idx_nope");
    ASSERT_FALSE(indexed);
    EXPECT_EQ(indexed.error().text(), "failed to create index with name idx_nope");
    EXPECT_FALSE(reconciler.IndexExists(table, "idx_nope"));
}

INSTANTIATE_DIALECTS(AccessLayer);

TEST(Readiness, APingThatHangsEndsAtTheRunDeadline) {
    SilentServer server;
    auto pool = db::postgres::open("host=127.0.0.1 port=" + std::to_string(server.port()) + " user=x");
    ASSERT_TRUE(pool);
    const std::string address = "connection to server at \"127.0.0.1\", port " + std::to_string(server.port());
    auto pinged = (*pool)->ping(db::Deadline::after(std::chrono::milliseconds(300)));
    ASSERT_FALSE(pinged);
    EXPECT_EQ(pinged.error().text(), address + " failed: time-out of 300ms ran out");
    auto expired = (*pool)->ping(db::Deadline::after(std::chrono::nanoseconds(0)));
    EXPECT_EQ(expired.error().text(), address + " failed: time-out of 0s ran out");
}

}  // namespace
}  // namespace e2e
