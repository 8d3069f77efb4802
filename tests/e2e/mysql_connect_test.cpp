/*
 * Runs the tool against a MySQL server with varied connection strings and checks how it treats
 * them: accepted parameters, commits, time zones, error texts and TLS modes. The fixture builds
 * the connection string and starts the tool, while the tests look at the database through db_,
 * outside the tool's own session. Tests that migrate in a loop also roll back in it, so that the
 * next case has a full migration to do.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <regex>

#include "dialect_fixture.hpp"
#include "local_zone.hpp"
#include "tool_output.hpp"

namespace e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

/// The wall-clock time of `tp` in a named zone, to the second, as the C library tells it.
std::string wallClock(std::chrono::system_clock::time_point tp, const std::string& zone) {
    // localtime_r converts in the time zone of the process, so `local` has to stay in scope until
    // the conversion is done.
    LocalZone local(zone);
    const std::time_t secs = std::chrono::system_clock::to_time_t(tp);
    std::tm civil{};
    localtime_r(&secs, &civil);
    char shown[32];
    std::strftime(shown, sizeof shown, "%Y-%m-%d %H:%M:%S", &civil);
    return shown;
}

/// The tool against the test database, with connection-string parameters and another host if asked.
class MysqlConnect : public DialectTest {
protected:
    // With "loc=Local" the result ends in "?loc=Local"; without parameters no question mark is
    // added. The fixture's own connection string must therefore carry no parameters, or there
    // would be two question marks.
    std::string dsnWith(const std::string& params, const std::string& host = "127.0.0.1") const {
        return withMysqlHost(db_->dsn(), host) + (params.empty() ? "" : "?" + params);
    }
    ToolRun run(const std::string& action, const std::string& params, const EnvVars& env = {},
                const std::string& host = "127.0.0.1") {
        return runTool({"--driver", "mysql", "--dsn", dsnWith(params, host), "--action", action}, env);
    }
};

TEST_P(MysqlConnect, MigratesThroughTheUsualForms) {
    for (const std::string params : {"", "parseTime=true&loc=Local", "timeout=5s&readTimeout=30s&writeTimeout=30s"}) {
        SCOPED_TRACE(params);
        ToolRun migrated = run("migrate", params);
        EXPECT_EQ(migrated.status, 0) << migrated.out;
        ToolRun rolledBack = run("rollback", params);
        EXPECT_EQ(rolledBack.status, 0) << rolledBack.out;
        // Both streams are searched, since a connection string could be echoed in either.
        EXPECT_THAT(migrated.out + migrated.err, Not(HasSubstr(envOr("TEST_MYSQL_PASSWORD"))));
    }
    ToolRun byName = run("list", "", {}, "localhost");
    EXPECT_EQ(byName.status, 0) << byName.out;
}

// A row insert or delete goes without a begin and a commit of its own only while the server says
// autocommit is on: with it off, the seed rows and the tracking row are still committed, and the
// rollback's delete too.
TEST_P(MysqlConnect, CommitsItsRowsWithAutocommitOff) {
    // The empty case is the baseline with the server's own setting. A row left uncommitted would
    // be rolled back when the tool disconnects, so the counts read afterwards would miss it.
    for (const std::string params : {"", "autocommit=0"}) {
        SCOPED_TRACE(params);
        ToolRun migrated = run("migrate", params);
        ASSERT_EQ(migrated.status, 0) << migrated.out;
        EXPECT_EQ(db_->scalar("SELECT count(*) FROM pakstow_migrations WHERE id = '202601030001'"), "1");
        EXPECT_EQ(db_->scalar("SELECT count(*) FROM registries"), "3");
        ToolRun rolledBack = run("rollback", params);
        ASSERT_EQ(rolledBack.status, 0) << rolledBack.out;
        EXPECT_EQ(db_->scalar("SELECT count(*) FROM pakstow_migrations"), "0");
    }
}

TEST_P(MysqlConnect, TracesAndStoresSeedTimesInTheZoneOfLoc) {
    struct Case {
        std::string params, tz, zone;
    };
    // TZ is Berlin in all three cases. The first expects UTC, so the zone of the machine must not
    // matter unless loc=Local asks for it; the third shows that a named zone wins over TZ and that
    // %2F is read as a slash.
    const Case cases[] = {
        {"", "Europe/Berlin", "UTC"},
        {"loc=Local", "Europe/Berlin", "Europe/Berlin"},
        {"loc=America%2FNew_York", "Europe/Berlin", "America/New_York"},
    };
    // Captures the first quoted date and time after the name 'npm' in the traced insert, with or
    // without a fraction of a second.
    const std::regex seedInsert(R"(^INSERT INTO `registries` .* VALUES \('npm',.*?,'([0-9-]+ [0-9:.]+)',)");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params);
        // The seed time is not known in advance, so the clock is read on both sides of the run to
        // get bounds for it.
        const auto before = std::chrono::system_clock::now();
        ToolRun migrated = run("migrate", c.params, {{"TZ", c.tz}});
        const auto after = std::chrono::system_clock::now();
        ASSERT_EQ(migrated.status, 0) << migrated.out;
        std::string traced;
        for (const auto& s : tracedStatements(migrated.out)) {
            std::smatch m;
            if (std::regex_search(s, m, seedInsert)) traced = m[1];
        }
        ASSERT_FALSE(traced.empty()) << migrated.out;
        // Times in this form sort as text in the order of time. The first 19 characters drop the
        // fraction, because "03:04:05.678" would sort after an upper bound of "03:04:05" taken in
        // the same second.
        EXPECT_GE(traced.substr(0, 19), wallClock(before, c.zone));
        EXPECT_LE(traced.substr(0, 19), wallClock(after, c.zone));
        // The server received the same wall-clock time.
        EXPECT_THAT(db_->scalar("SELECT created_at FROM registries WHERE name = 'npm'"), StartsWith(traced));
        ASSERT_EQ(run("rollback", c.params).status, 0);
    }
}

TEST_P(MysqlConnect, ReportsConnectionStringProblemsWithoutThePassword) {
    const std::string password = envOr("TEST_MYSQL_PASSWORD");
    struct Case {
        std::string params, error;
    };
    // In the third case the escapes decode to a quote, semicolons, spaces and a hash, and the
    // error shows the server got all of it as one value and not as further SQL. In the fourth the
    // name is refused as written, with %3D still undecoded.
    const Case cases[] = {
        {"strict=true", "failed to connect to database: strict mode has been removed"},
        {"parseTime=maybe", "failed to connect to database: invalid bool value: maybe"},
        {"sql_mode=ANSI%27%3B%20DROP%20DATABASE%20x%3B%20%23",
         "failed to connect to database: Variable 'sql_mode' can't be set to the value of 'ANSI'; DROP DATABASE x; #'"},
        {"sql_mode%3DANSI=1", R"(failed to connect to database: invalid DSN: system variable name \"sql_mode%3DANSI\" )"
                              "is not a plain name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params);
        ToolRun r = run("list", c.params);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(fatalError(r), "\"" + c.error + "\"");
        EXPECT_THAT(r.out + r.err, Not(HasSubstr(password)));
    }
    // Both network markers are five characters long, so only the network changes and the address
    // stays as it was.
    std::string udp = db_->dsn();
    udp.replace(udp.find("@tcp("), 5, "@udp(");
    ToolRun unknownNetwork = runTool({"--driver", "mysql", "--dsn", udp, "--action", "list"});
    EXPECT_EQ(fatalError(unknownNetwork), "\"failed to connect to database: unknown network udp\"");

    std::string wrong = db_->dsn();
    wrong.replace(wrong.find(password), password.size(), "not-the-password");
    ToolRun denied = runTool({"--driver", "mysql", "--dsn", wrong, "--action", "list"});
    EXPECT_EQ(denied.status, 1);
    // Only the start is compared, because the server goes on with the host it saw the client come
    // from.
    EXPECT_THAT(fatalError(denied), StartsWith("\"failed to connect to database: Access denied for user 'pakstow'@"));
    EXPECT_THAT(denied.out + denied.err, Not(HasSubstr("not-the-password")));
}

TEST_P(MysqlConnect, ConnectsWithEachTlsMode) {
    const std::string ca = envOr("TEST_TLS_CA");
    if (ca.empty()) SKIP_OR_FAIL("set TEST_TLS_CA to run");
    // The tracking table is made by hand, as this test only lists and never migrates.
    db_->exec("CREATE TABLE pakstow_migrations (id varchar(255) PRIMARY KEY)");
    struct Case {
        std::string params, host, authority, error;
    };
    const Case cases[] = {
        {"tls=true", "localhost", ca, ""},
        {"tls=skip-verify", "127.0.0.1", "", ""},
        {"tls=preferred", "127.0.0.1", "", ""},
        {"tls=false", "127.0.0.1", "", ""},
        {"tls=true", "127.0.0.1", ca,
         "\"failed to connect to database: TLS/SSL error: Validation of SSL server certificate failed\""},
        {"tls=true", "localhost", envOr("TEST_TLS_OTHER_CA"),
         "\"failed to connect to database: TLS/SSL error: self-signed certificate in certificate chain\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params + " " + c.host + " " + c.authority);
        // SSL_CERT_FILE is the variable from which OpenSSL takes its default authorities, so the
        // trust is set for this run alone.
        ToolRun r = run("list", c.params, {{"SSL_CERT_FILE", c.authority}}, c.host);
        // An empty error marks a case that should connect; the run must then exit with 0 and log
        // no fatal error.
        EXPECT_EQ(r.status, c.error.empty() ? 0 : 1) << r.out;
        EXPECT_EQ(fatalError(r), c.error);
    }
}

INSTANTIATE_DIALECTS(MysqlConnect, DialectKind::Mysql);

}  // namespace
}  // namespace e2e
