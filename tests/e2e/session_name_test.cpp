// The server shows a session of the tool under its name, unless the connection string (or, on
// PostgreSQL, PGAPPNAME) names it otherwise. Each run is looked at while it waits for a lock that a
// session of the test holds.
#include <gtest/gtest.h>

#include <span>

#include "dialect_fixture.hpp"
#include "tool_output.hpp"

namespace e2e {
namespace {

constexpr auto kWatchdog = std::chrono::seconds(120);

class SessionName : public DialectTest {
protected:
    bool postgres() const { return is(DialectKind::Postgres); }

    /// `pg` over the row s of pg_stat_activity, or `mysql` over the connection attributes a, of the
    /// session that waits for a lock; empty while there is none.
    std::string ofWaitingSession(const std::string& pg, const std::string& mysql) {
        if (postgres()) {
            return db_->scalar("SELECT coalesce(" + pg + ", '') FROM pg_stat_activity s WHERE "
                               "datname = current_database() AND wait_event_type = 'Lock'");
        }
        return db_->scalar("SELECT coalesce(" + mysql + ", '') FROM performance_schema.session_connect_attrs a "
                           "JOIN information_schema.PROCESSLIST p ON p.ID = a.PROCESSLIST_ID WHERE p.DB = DATABASE() "
                           "AND p.STATE = 'Waiting for table metadata lock'");
    }
    std::string waitingSessionName() {
        return ofWaitingSession("min(application_name)",
                                "max(CASE WHEN a.ATTR_NAME = 'program_name' THEN a.ATTR_VALUE END)");
    }
    /// Every value the server keeps about the session that waits, in one text.
    std::string waitingSessionValues() {
        return ofWaitingSession("string_agg(s::text, ' ')", "group_concat(a.ATTR_NAME, '=', a.ATTR_VALUE)");
    }
};

TEST_P(SessionName, TheServerShowsTheToolsNameUnlessTheStringGivesOne) {
    struct Case {
        std::string name;
        std::string dsnSuffix;
        EnvVars env;
        std::string shown;
    };
    const Case postgresCases[] = {
        {"no name given", "", {}, "pakstow-migrate"},
        {"application_name in the string", " application_name=nightly-job", {}, "nightly-job"},
        {"PGAPPNAME", "", {{"PGAPPNAME", "from-environment"}}, "from-environment"},
        {"fallback_application_name in the string", " fallback_application_name=fallback", {}, "fallback"},
        {"both in the string", " application_name=chosen fallback_application_name=fallback", {}, "chosen"},
    };
    const Case mysqlCases[] = {
        {"no name given", "", {}, "pakstow-migrate"},
        {"program_name among the string's attributes",
         "?connectionAttributes=team%3Astore%2Cprogram_name%3Anightly-job", {}, "nightly-job"},
    };
    const std::span<const Case> cases = postgres() ? std::span<const Case>(postgresCases) : mysqlCases;
    db_->exec("CREATE TABLE pakstow_migrations (id varchar(255) PRIMARY KEY)");
    const std::string password = envOr(postgres() ? "TEST_PG_PASSWORD" : "TEST_MYSQL_PASSWORD");
    ASSERT_FALSE(password.empty());
    auto holder = TestDatabase::attach(dialect(), db_->dsn());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (postgres()) {
            holder->exec("BEGIN");
            holder->exec("LOCK TABLE pakstow_migrations IN ACCESS EXCLUSIVE MODE");
        } else {
            holder->exec("LOCK TABLES pakstow_migrations WRITE");
        }
        auto tool = db_->start({"--action", "list"}, c.dsnSuffix, c.env);
        std::string shown;
        EXPECT_TRUE(eventually([&] { return !(shown = waitingSessionName()).empty(); }, kWatchdog));
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(waitingSessionValues().find(password), std::string::npos);
        holder->exec(postgres() ? "COMMIT" : "UNLOCK TABLES");
        const ToolRun run = tool->finish(kWatchdog);
        EXPECT_EQ(run.status, 0) << run.out;
    }
}

// SQLite has no server to show a session.
INSTANTIATE_DIALECTS(SessionName, DialectKind::Postgres, DialectKind::Mysql);

}  // namespace
}  // namespace e2e
