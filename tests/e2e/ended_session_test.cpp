// A run whose session the server ends in the middle of an action (an administrator's
// pg_terminate_backend or KILL) fails with status 1 in the server's words, sends nothing on another
// connection after the loss, and completes when run again. Every run has a watchdog.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "dialect_fixture.hpp"
#include "tool_output.hpp"

namespace e2e {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr auto kWatchdog = std::chrono::seconds(120);
const std::string kLostEarlier = "connection lost earlier in this action: ";

class EndedSession : public DialectTest {
protected:
    bool postgres() const { return is(DialectKind::Postgres); }

    /// The server's id of the session that waits for a lock; empty while there is none.
    std::string waitingSession() {
        if (postgres()) {
            return db_->scalar("SELECT coalesce(min(pid)::text, '') FROM pg_stat_activity WHERE "
                               "datname = current_database() AND wait_event_type = 'Lock'");
        }
        return db_->scalar("SELECT coalesce(min(ID), '') FROM information_schema.PROCESSLIST WHERE "
                           "DB = DATABASE() AND STATE = 'Waiting for table metadata lock'");
    }
    void endSession(const std::string& id) {
        db_->exec(postgres() ? "SELECT pg_terminate_backend(" + id + ")" : "KILL CONNECTION " + id);
    }
    /// How the statement whose session the server ended reports it (MariaDB closes it without a word).
    std::string endedSessionError() const {
        return postgres() ? "terminating connection due to administrator command" : "Lost connection to server during query";
    }
};

TEST_P(EndedSession, ARollbackWhoseSessionEndsFailsAndIsCompletedByTheNextRun) {
    ASSERT_EQ(db_->run({"--action", "migrate"}).status, 0);
    db_->exec("CREATE TABLE operator_notes (id int PRIMARY KEY, note varchar(100) NOT NULL)");
    db_->exec("INSERT INTO operator_notes VALUES (1, 'keep')");
    // A session of the test's own reads the first table the rollback drops, which waits for it.
    auto holder = TestDatabase::attach(dialect(), db_->dsn());
    if (postgres()) {
        holder->exec("BEGIN");
        holder->exec("LOCK TABLE audit_log IN ACCESS SHARE MODE");
    } else {
        holder->exec("LOCK TABLES audit_log READ");
    }
    auto tool = db_->start({"--action", "rollback"});
    std::string session;
    ASSERT_TRUE(eventually([&] { return !(session = waitingSession()).empty(); }, kWatchdog));
    endSession(session);
    const ToolRun run = tool->finish(kWatchdog);
    EXPECT_FALSE(run.watchdogFired);
    EXPECT_EQ(run.status, 1) << run.out;
    // The loss once, in the client's words (which PostgreSQL's client may follow with its own), then every
    // object not dropped; the view and the function went before it.
    const std::string error = fatalErrorText(run);
    EXPECT_THAT(error, StartsWith("rollback failed: could not drop 11 objects of the store, so the migration stays "
                                  "recorded; run the same rollback again once the cause is gone to finish it, then "
                                  "migrate for a fresh store: the connection was lost: ")) << run.out;
    EXPECT_THAT(error, HasSubstr(endedSessionError())) << run.out;
    EXPECT_THAT(error, EndsWith("\nnot dropped after the loss: table audit_log, table download_stats_daily, table "
                                "download_stats_hourly, table download_events, table cve_bypasses, table scan_results, "
                                "table package_vulnerabilities, table vulnerabilities, table package_metadata, table "
                                "packages, table registries")) << run.out;

    // The drop that waited met the loss; every statement after it was refused at once, and the trace
    // shows each with that refusal, so none of them reached a server.
    const auto statements = tracedStatements(run.out);
    const auto lost = std::ranges::find(statements, "DROP TABLE IF EXISTS " + q("audit_log") + " CASCADE");
    ASSERT_NE(lost, statements.end()) << run.out;
    const auto refusedInTrace = static_cast<long>(statements.end() - lost) - 1;
    std::string out = plain(run.out);
    long refusals = 0;
    for (auto at = out.find(kLostEarlier); at != std::string::npos; at = out.find(kLostEarlier, at + 1)) ++refusals;
    EXPECT_EQ(refusals, refusedInTrace) << run.out;
    EXPECT_TRUE(tableExists("registries"));
    EXPECT_EQ(db_->scalar("SELECT count(*) FROM pakstow_migrations"), "1");

    holder->exec(postgres() ? "COMMIT" : "UNLOCK TABLES");
    const ToolRun again = db_->run({"--action", "rollback"});
    ASSERT_EQ(again.status, 0) << again.out;
    for (const char* table : {"audit_log", "packages", "registries"}) EXPECT_FALSE(tableExists(table)) << table;
    EXPECT_EQ(db_->scalar("SELECT count(*) FROM pakstow_migrations"), "0");
    EXPECT_EQ(db_->scalar("SELECT note FROM operator_notes"), "keep");
}

// SQLite has no session to end.
INSTANTIATE_DIALECTS(EndedSession, DialectKind::Postgres, DialectKind::Mysql);

}  // namespace
}  // namespace e2e
