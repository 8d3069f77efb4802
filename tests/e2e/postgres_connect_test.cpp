#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "postgres_fixture.hpp"
#include "silent_server.hpp"
#include "tool_output.hpp"

namespace e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

/// The text with every byte percent-encoded.
std::string percentEncoded(const std::string& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

/// Connection strings the tool reaches the test database with, migrated once before, so that a
/// listing naming the migration shows the tool reached that very database.
class PostgresConnect : public PostgresTest {
protected:
    void SetUp() override {
        PostgresTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ToolRun run = tool(dsn(), {"--action", "migrate"});
        ASSERT_EQ(run.status, 0) << run.out;
    }

    void expectConnects(const std::string& connString, const EnvVars& env = {}) {
        SCOPED_TRACE(connString);
        ToolRun run = tool(connString, {"--action", "list"}, env);
        EXPECT_EQ(run.status, 0) << run.out;
        EXPECT_THAT(plain(run.out), HasSubstr("id=202601030001")) << run.out;
    }

    /// The run fails to open the database; its error names the failure of each server tried.
    std::string connectFailure(const std::string& connString, const EnvVars& env = {}) {
        ToolRun run = tool(connString, {"--action", "list"}, env);
        EXPECT_EQ(run.status, 1) << run.out;
        EXPECT_EQ(run.err, "");
        const std::string error = failure(run);
        EXPECT_THAT(error, StartsWith("failed to connect to database: ")) << run.out;
        return error;
    }

    std::string uri(const std::string& hosts, const std::string& query = "") const {
        return "postgres://" + user() + ":" + percentEncoded(password()) + "@" + hosts + "/" + database_ + query;
    }
};

TEST_P(PostgresConnect, KeywordValueAndUriForms) {
    expectConnects(dsn());
    expectConnects("user=" + user() + " password='" + password() + "' host = 127.0.0.1 port=" + port() +
                   " database=" + database_);
    expectConnects(uri("127.0.0.1:" + port()));
    expectConnects(uri("127.0.0.1:" + port(), "?sslmode=disable&application_name=migrator"));
    expectConnects("postgresql://" + user() + "@127.0.0.1:" + port() + "/" + database_ + "?password=" + password());
}

TEST_P(PostgresConnect, TheNextHostTakesOverWhenOneFails) {
    SilentServer silent;
    const std::string hang = std::to_string(silent.port());
    const std::string login = "user=" + user() + " password=" + password() + " dbname=" + database_;
    expectConnects("host=127.0.0.1,127.0.0.1 port=1," + port() + " " + login);
    expectConnects(uri("127.0.0.1:1,127.0.0.1:" + port()));
    // Nothing listens on 127.0.0.2; the second host takes the first port, there being no second.
    expectConnects("host=127.0.0.2,127.0.0.1 port=" + port() + " " + login);
    // A server that never answers is given up after connect_timeout.
    expectConnects("host=127.0.0.1,127.0.0.1 port=" + hang + "," + port() + " connect_timeout=1 " + login);

    EXPECT_EQ(connectFailure("host=127.0.0.1,127.0.0.1 port=1," + hang + " connect_timeout=1 " + login),
              "failed to connect to database: connection to server at \"127.0.0.1\", port 1 failed: Connection "
              "refused\n\tIs the server running on that host and accepting TCP/IP connections?\n"
              "connection to server at \"127.0.0.1\", port " + hang + " failed: timeout expired");
}

TEST_P(PostgresConnect, SettingsFromTheEnvironment) {
    const EnvVars login{{"PGHOST", "127.0.0.1"},  {"PGPORT", port()},         {"PGUSER", user()},
                        {"PGPASSWORD", password()}, {"PGDATABASE", database_}};
    expectConnects("application_name=migrator", login);
    expectConnects("sslmode=disable", login);

    // The string wins over the environment.
    EnvVars wrong = login;
    wrong.push_back({"PGPORT", "1"});
    wrong.push_back({"PGSSLMODE", "verify-full"});
    expectConnects("port=" + port() + " sslmode=disable", wrong);

    // A variable set to the empty text counts as not set, by our parser and by the client library.
    EnvVars empty;
    for (const char* name : {"PGHOST", "PGPORT", "PGDATABASE", "PGUSER", "PGPASSWORD", "PGPASSFILE", "PGSSLMODE",
                             "PGSSLROOTCERT", "PGSSLCERT", "PGSSLKEY", "PGCONNECT_TIMEOUT", "PGTARGETSESSIONATTRS",
                             "PGSERVICE", "PGSERVICEFILE", "PGTZ", "PGOPTIONS", "PGAPPNAME", "PGDATESTYLE"}) {
        empty.push_back({name, ""});
    }
    expectConnects(dsn(), empty);
}

TEST_P(PostgresConnect, PasswordFile) {
    const std::string noPassword = "host=127.0.0.1 port=" + port() + " user=" + user() + " dbname=" + database_;
    writeHomeFile(".pgpass", "# test entries\n"
                             "otherhost:*:*:*:n0tTh1s\n"
                             "127.0.0.1:" + port() + ":" + database_ + ":" + user() + ":" + password() + "\n");
    expectConnects(noPassword);

    // The first matching line wins, even with the wrong password.
    const std::string other = writeHomeFile("other.pgpass", "*:*:*:" + user() + ":Wr0ngS3cret\n" + "*:*:*:*:" +
                                                                password() + "\n");
    ToolRun run = tool(noPassword, {"--action", "list"}, {{"PGPASSFILE", other}});
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(failure(run), HasSubstr("password authentication failed for user \"" + user() + "\""));
    expectNoSecret(run, "Wr0ngS3cret");

    // A file its group may read is not used, as psql would not use it: one warning, on the log.
    const std::string open = writeHomeFile("open.pgpass", "*:*:*:*:" + password() + "\n");
    std::filesystem::permissions(open, std::filesystem::perms::group_read, std::filesystem::perm_options::add);
    run = tool(noPassword, {"--action", "list"}, {{"PGPASSFILE", open}});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "");
    EXPECT_THAT(plain(run.out), HasSubstr("WRN password file \"" + open +
                                          "\" has group or world access; permissions should be u=rw (0600) or less"));
    EXPECT_THAT(failure(run), HasSubstr("no password supplied"));
}

TEST_P(PostgresConnect, ServiceFile) {
    db_->exec("CREATE SCHEMA app");
    const std::string entry = "host=127.0.0.1\nport=" + port() + "\nuser=" + user() + "\npassword=" + password() +
                              "\ndbname=" + database_ + "\n";
    writeHomeFile(".pg_service.conf",
                  "[elsewhere]\nport=1\n\n[migrator]\n" + entry + "\n[app]\n" + entry + "search_path=app\n");
    expectConnects("service=migrator");
    // Named by the environment; the entry's run-time parameter reaches the server, so the tool
    // migrates the empty schema "app".
    ToolRun run = tool("application_name=migrator", {"--action", "migrate"}, {{"PGSERVICE", "app"}});
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(db_->scalar("SELECT count(*) FROM information_schema.tables WHERE table_schema = 'app' AND "
                          "table_name = 'pakstow_migrations'"),
              "1");

    EXPECT_EQ(connectFailure("service=nope"),
              "failed to connect to database: cannot parse `service=nope`: failed to read service (unable to find "
              "service: nope)");
}

TEST_P(PostgresConnect, TransportSecurity) {
    const std::string ca = var("TEST_TLS_CA");
    const std::string otherCa = var("TEST_TLS_OTHER_CA");
    expectConnects(dsn("sslmode=verify-full sslrootcert=" + ca, "localhost"));
    expectConnects(dsn("sslmode=verify-ca sslrootcert=" + ca));
    expectConnects(dsn("sslmode=require"));
    expectConnects(dsn("sslmode=disable"));
    expectConnects(dsn("", "localhost"), {{"PGSSLMODE", "verify-full"}, {"PGSSLROOTCERT", ca}});
    // "system" is the system's certificate store, which SSL_CERT_FILE may replace; it verifies
    // the host name too.
    expectConnects(dsn("sslrootcert=system", "localhost"), {{"SSL_CERT_FILE", ca}});

    const std::string wrongHost = "does not match host name \"127.0.0.1\"";
    EXPECT_THAT(connectFailure(dsn("sslmode=verify-full sslrootcert=" + ca)), HasSubstr(wrongHost));
    EXPECT_THAT(connectFailure(dsn("sslrootcert=system"), {{"SSL_CERT_FILE", ca}}), HasSubstr(wrongHost));
    EXPECT_THAT(connectFailure(dsn("sslmode=verify-full sslrootcert=" + otherCa, "localhost")),
                HasSubstr("certificate verify failed"));
    EXPECT_THAT(connectFailure(dsn("sslmode=verify-ca sslrootcert=" + otherCa)),
                HasSubstr("certificate verify failed"));
    // No root certificate: none in the home directory either.
    EXPECT_THAT(connectFailure(dsn("sslmode=verify-full", "localhost")),
                HasSubstr("root certificate file \"" + (home_ / ".postgresql/root.crt").string() + "\" does not exist"));
}

TEST_P(PostgresConnect, RunTimeParametersReachTheServer) {
    db_->exec("CREATE SCHEMA app");
    db_->exec("CREATE SCHEMA other");
    ToolRun run = tool(dsn("search_path=app application_name=migrator"), {"--action", "migrate"});
    ASSERT_EQ(run.status, 0) << run.out;
    run = tool(uri("127.0.0.1:" + port(), "?search_path=other&TimeZone=UTC"), {"--action", "migrate"});
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(db_->scalar("SELECT string_agg(table_schema, ',' ORDER BY table_schema) FROM information_schema.tables "
                          "WHERE table_name = 'registries'"),
              "app,other,public");
}

// Nothing of the server's reaches standard error: a notice is dropped, a warning is traced on
// standard output as the access layer's warning, at the statement that drew it.
TEST_P(PostgresConnect, ServerNoticesAreDroppedAndWarningsTraced) {
    // A rerun of a run cut off before it recorded the migration: the extras are there already, and
    // each "IF NOT EXISTS" draws a notice; the seeds are made again, and each draws a warning.
    db_->exec("DELETE FROM pakstow_migrations");
    db_->exec("DELETE FROM registries");
    db_->exec("CREATE FUNCTION warn_on_seed() RETURNS trigger LANGUAGE plpgsql AS "
              "$$ BEGIN RAISE WARNING 'seeding %', NEW.name; RETURN NEW; END $$");
    db_->exec("CREATE TRIGGER warn_on_seed BEFORE INSERT ON registries FOR EACH ROW EXECUTE FUNCTION warn_on_seed()");
    ToolRun run = tool(dsn(), {"--action", "migrate"});
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.err, "");
    const std::string out = plain(run.out);
    EXPECT_THAT(out, Not(HasSubstr("NOTICE:"))) << out;
    EXPECT_THAT(out, Not(HasSubstr("skipping"))) << out;
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    for (const std::string name : {"npm", "pypi", "go"}) {
        SCOPED_TRACE(name);
        const auto warning = std::find(lines.begin(), lines.end(), "[warn] WARNING:  seeding " + name);
        ASSERT_NE(warning, lines.end()) << out;
        // Each record is "<date> <time> <place>" and its text; the warning's place is the insert's,
        // whose record follows.
        ASSERT_LT(warning + 3, lines.end());
        const std::string place = warning[-1].substr(warning[-1].rfind(' ') + 1);
        EXPECT_THAT(place, HasSubstr("src/")) << out;
        EXPECT_THAT(warning[2], testing::EndsWith(" " + place));
        EXPECT_THAT(warning[3], HasSubstr("INSERT INTO \"registries\""));
    }
}

TEST_P(PostgresConnect, TimeZonesTheServerOrTheToolDoesNotKnowFailTheOpen) {
    ToolRun run = tool(dsn("TimeZone=Nowhere/Nope"), {"--action", "list"});
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(failure(run), HasSubstr("FATAL:  invalid value for parameter \"TimeZone\": \"Nowhere/Nope\""));
    EXPECT_THAT(plain(run.out), HasSubstr("failed to initialize database, got error "));

    // The server takes a POSIX rule; the tool reads time stamps in zones of the system's database only.
    EXPECT_EQ(connectFailure(dsn("timezone=XYZ+3")), "failed to connect to database: unknown time zone XYZ+3");
}

TEST_P(PostgresConnect, FailuresEndInOneErrorLineWithoutTheSecret) {
    const std::string secret = "S3cr3t-Pa55";
    const std::string login = "host=127.0.0.1 port=" + port() + " user=" + user() + " dbname=" + database_;
    struct Case {
        std::string connString;
        std::string error;  // the start of the error
    };
    const Case cases[] = {
        {login + " password=" + secret,
         "failed to connect to database: connection to server at \"127.0.0.1\", port " + port() +
             " failed: FATAL:  password authentication failed for user \"" + user() + "\""},
        {"host=127.0.0.1 port=1 password=" + secret,
         "failed to connect to database: connection to server at \"127.0.0.1\", port 1 failed: Connection refused"},
        {login + " password=" + secret + " sslmode=bogus",
         "failed to connect to database: cannot parse `" + login +
             " password=xxxxx sslmode=bogus`: failed to configure TLS (sslmode is invalid)"},
        {"postgres://" + user() + ":" + secret + "@127.0.0.1:99999/db",
         "failed to connect to database: cannot parse `postgres://" + user() +
             ":xxxxx@127.0.0.1:99999/db`: invalid port (parsing \"99999\": value out of range)"},
        {"password='" + secret + " x' port", "failed to connect to database: cannot parse `password=xxxxx port`: "
                                             "failed to parse as keyword/value (invalid keyword/value)"},
        {login + " password=" + secret + " target_session_attrs=standby",
         "failed to connect to database: connection to server at \"127.0.0.1\", port " + port() + " failed: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        ToolRun run = tool(c.connString, {"--action", "migrate"});
        EXPECT_EQ(run.status, 1);
        EXPECT_THAT(failure(run), StartsWith(c.error));
        expectNoSecret(run, secret);
    }
}

TEST_P(PostgresConnect, TargetSessionAttrsChooseTheServer) {
    for (const char* fits : {"any", "read-write", "primary", "prefer-standby"}) {
        expectConnects(dsn(std::string("target_session_attrs=") + fits));
    }
    // The only server is a primary with read-write sessions, unless the session asks otherwise.
    EXPECT_THAT(connectFailure(dsn("target_session_attrs=standby")), HasSubstr("server is not in hot standby mode"));
    EXPECT_THAT(connectFailure(dsn("target_session_attrs=read-only")), HasSubstr("session is not read-only"));
    expectConnects(dsn("target_session_attrs=read-only default_transaction_read_only=on"));
    EXPECT_THAT(connectFailure(dsn("target_session_attrs=read-write default_transaction_read_only=on")),
                HasSubstr("session is read-only"));
}

/// Through pgbouncer in transaction pooling mode, where a prepared statement does not outlive its
/// transaction's server connection.
class PostgresPooler : public PostgresTest {};

TEST_P(PostgresPooler, StatementModesThatLeaveNothingBehindMigrateTwice) {
    db_->exec("SET client_min_messages = warning");
    for (const char* mode : {"simple_protocol", "exec"}) {
        SCOPED_TRACE(mode);
        db_->exec("DROP SCHEMA public CASCADE");
        db_->exec("CREATE SCHEMA public");
        const std::string connString =
            var("TEST_PGBOUNCER_DSN") + " dbname=" + database_ + " default_query_exec_mode=" + mode;
        for (int round = 1; round <= 2; ++round) {
            ToolRun run = tool(connString, {"--action", "migrate"});
            ASSERT_EQ(run.status, 0) << "round " << round << "\n" << run.out;
        }
        EXPECT_EQ(db_->scalar("SELECT string_agg(id, ',') FROM pakstow_migrations"), "202601030001");
        EXPECT_EQ(db_->scalar("SELECT string_agg(name, ',' ORDER BY name) FROM registries"), "go,npm,pypi");
        // The pooler hands out its idle server connection again: the tool left nothing on it.
        auto pooled = open(connString);
        ASSERT_TRUE(pooled);
        EXPECT_EQ(scalar(*pooled, {"SELECT count(*) FROM pg_prepared_statements", {}}), "0");
    }
}

INSTANTIATE_DIALECTS(PostgresConnect, DialectKind::Postgres);
INSTANTIATE_DIALECTS(PostgresPooler, DialectKind::Postgres);

}  // namespace
}  // namespace e2e
