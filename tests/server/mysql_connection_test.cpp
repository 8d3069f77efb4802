/*
 * Opens handles on the fixture's test database with extra connection-string parameters and checks,
 * mostly by asking the server itself, what those parameters did. The fixture's own session db_
 * stands apart from the handles under test: it sets up tables, ends sessions and looks at results
 * from outside. Helpers turn answers and failures alike into plain strings, so one comparison
 * covers both. Several tests compare CONNECTION_ID() before and after an event, since a changed
 * number shows that the handle moved to a new connection. Once holdConnection() is called a lost
 * connection is not replaced, so those tests read the first id before holding.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "db/registry.hpp"
#include "dialect_fixture.hpp"
#include "tcp_options.hpp"

namespace e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

/// Every byte but letters and digits as %XX, the way a connection string carries awkward values.
std::string percentEncoded(std::string_view text) {
    // Indexed by half a byte at a time, so a quote, 0x27, becomes kHex[2] and kHex[7], written
    // %27.
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // The bytes must be unsigned: a negative char is outside what std::isalnum accepts, and c >> 4
    // would give a negative index into kHex.
    for (unsigned char c : text) {
        if (std::isalnum(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

/// Connections of our own to the test database, opened with extra connection-string parameters.
class MysqlConnect : public DialectTest {
protected:
    db::Result<std::unique_ptr<db::Database>> open(const std::string& params, const std::string& host = "127.0.0.1") {
        // The '?' is put in here, so callers pass parameters without it and join several with '&'.
        // Empty parameters leave the string without a '?' at all.
        return db::connectToDatabase("mysql", withMysqlHost(db_->dsn(), host) + (params.empty() ? "" : "?" + params),
                                     trace_);
    }
    /// Opens with `params` and fails the test when that does not work.
    std::unique_ptr<db::Database> connected(const std::string& params, const std::string& host = "127.0.0.1") {
        auto h = open(params, host);
        // The streamed text is evaluated only when the check fails, so error() is never asked of a
        // successful result. The check does not end the test, which is why callers still assert
        // that the pointer is not null.
        EXPECT_TRUE(h) << params << ": " << h.error().text();
        return h ? std::move(*h) : nullptr;
    }
    // The last column of the first row as text. Taking the last one lets SHOW STATUS, which
    // answers with a name and a value, be read like a one-column SELECT. A failure comes back as
    // "error: " plus its text, and no rows or a NULL as "<null>", so an empty string means the
    // server really sent one.
    static std::string scalar(db::Database& h, const std::string& sql) {
        auto rows = h.query({sql, {}});
        if (!rows) return "error: " + rows.error().text();
        if (rows->values.empty() || !rows->values[0].back()) return "<null>";
        return *rows->values[0].back();
    }
    // Empty on success, so a test can expect "" where a statement must work.
    static std::string errorOf(const db::Result<db::ExecResult>& r) { return r ? "" : r.error().text(); }
    static db::Connection& pool(db::Database& h) { return **h.pool(); }
    /// Ends a session of the test database from the test's own, and waits until it is gone.
    void kill(const std::string& id) {
        // KILL can return before the session is gone, so the process list is polled up to 200
        // times, 10 ms apart, about two seconds in all. After that the test goes on either way.
        db_->exec("KILL CONNECTION " + id);
        for (int i = 0; i < 200 && db_->scalar("SELECT count(*) FROM information_schema.processlist WHERE id = " +
                                               id) != "0";
             ++i) {
            usleep(10000);
        }
    }
    /// What a statement gets once the held connection of `h` was lost in the words `loss`.
    static void expectRefusedAfter(db::Database& h, const std::string& loss) {
        // `loss` comes without the "error: " that scalar() puts in front.
        EXPECT_EQ(scalar(h, "SELECT 1"), "error: connection lost earlier in this action: " + loss);
    }

    // Declared before trace_, which is constructed from it: members are initialised in order of
    // declaration.
    std::ostringstream traceOut_;
    db::TraceLog trace_{traceOut_};
};

TEST_P(MysqlConnect, ClientSocketsNoticeADeadPeer) {
    auto h = connected("");
    ASSERT_TRUE(h);
    // Pairs of keepalive idle time and user timeout, the same defaults the PostgreSQL test
    // expects. `h` has to be alive here, as the options are read from its open socket.
    EXPECT_THAT(deadPeerOptionsOfSocketsTo(std::stoi(envOr("TEST_MYSQL_PORT"))),
                ::testing::Each(::testing::Pair(10, 25000)));
}

TEST_P(MysqlConnect, SetsSystemVariablesOnEveryNewConnection) {
    struct Case {
        std::string params, variable, value;
    };
    // The server's answer may differ from the text sent: ANSI comes back spelled out as its
    // component modes, and the quoted list comes back in the server's own order. %27 is a quote
    // and %2B a plus sign. A name may also carry the @@session. prefix.
    const Case cases[] = {
        {"sql_mode=ANSI", "@@SESSION.sql_mode", "REAL_AS_FLOAT,PIPES_AS_CONCAT,ANSI_QUOTES,IGNORE_SPACE,ANSI"},
        {"sql_mode=", "@@SESSION.sql_mode", ""},
        {"sql_mode=%27NO_BACKSLASH_ESCAPES,ANSI_QUOTES%27", "@@SESSION.sql_mode", "ANSI_QUOTES,NO_BACKSLASH_ESCAPES"},
        {"wait_timeout=100", "@@SESSION.wait_timeout", "100"},
        {"time_zone=%2B02:00", "@@SESSION.time_zone", "+02:00"},
        {"@@session.lock_wait_timeout=7", "@@SESSION.lock_wait_timeout", "7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params);
        auto h = connected(c.params);
        ASSERT_TRUE(h);
        const std::string first = scalar(*h, "SELECT CONNECTION_ID()");
        EXPECT_EQ(scalar(*h, "SELECT " + c.variable), c.value);
        // Closing makes the next statement open a new connection. The changed id proves that it
        // did, so the second reading of the variable shows that it was set again and not just left
        // over.
        pool(*h).close();
        EXPECT_NE(scalar(*h, "SELECT CONNECTION_ID()"), first);
        EXPECT_EQ(scalar(*h, "SELECT " + c.variable), c.value);
    }
}

TEST_P(MysqlConnect, ASystemVariableCannotCarryAnotherStatement) {
    struct Case {
        std::string params, error;
    };
    // The semicolon would end the SET statement, and the # would turn whatever follows into a
    // comment.
    const std::string create = "; CREATE TABLE injected (x int); #";
    // The server's errors quote the whole text back as one value, which shows that it stayed
    // inside the string literal. The last two cases are turned down as an invalid DSN instead.
    const Case cases[] = {
        {"sql_mode=" + percentEncoded("ANSI'" + create),
         "Variable 'sql_mode' can't be set to the value of 'ANSI'; CREATE TABLE injected (x int); #'"},
        {"sql_mode=" + percentEncoded("ANSI\\'" + create),
         "Variable 'sql_mode' can't be set to the value of 'ANSI\\'; CREATE TABLE injected (x int); #'"},
        // Once backslashes no longer escape, quotes are doubled instead.
        {"sql_mode=NO_BACKSLASH_ESCAPES&time_zone=" + percentEncoded("x\\'" + create),
         "Unknown or incorrect time zone: 'x\\'; CREATE TABLE injected (x int); #'"},
        {"sql_mode=" + percentEncoded("'a\\'" + create + "'"),
         "invalid DSN: the quoted value of system variable sql_mode is not a well-formed SQL string"},
        {"sql_mode;CREATE TABLE injected (x int);SET x=1",
         "invalid DSN: system variable name \"sql_mode;CREATE TABLE injected (x int);SET x\" is not a plain name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params);
        // With multiStatements on, the server would run a second statement if one got through.
        // Without it the server would reject such text anyway, and the missing table would prove
        // nothing.
        auto h = open("multiStatements=true&" + c.params);
        ASSERT_FALSE(h);
        EXPECT_EQ(h.error().text(), c.error);
        EXPECT_EQ(db_->scalar("SELECT count(*) FROM information_schema.tables WHERE table_name = 'injected'"), "0");
    }
}

TEST_P(MysqlConnect, TriesEachCharacterSetInTurnWithTheCollation) {
    struct Case {
        std::string params, charsetAndCollation;
    };
    // An unknown character set gives way to the next in the list, and so does one that the
    // collation does not belong to: latin1_german2_ci rules out utf8mb4, so latin1 is taken.
    const Case cases[] = {
        {"", "utf8mb4 utf8mb4_general_ci"},
        {"charset=latin1", "latin1 latin1_swedish_ci"},
        {"charset=nope,latin1", "latin1 latin1_swedish_ci"},
        {"collation=utf8mb4_bin", "utf8mb4 utf8mb4_bin"},
        {"charset=latin1&collation=latin1_bin", "latin1 latin1_bin"},
        {"charset=utf8mb4,latin1&collation=latin1_german2_ci", "latin1 latin1_german2_ci"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params);
        auto h = connected(c.params);
        ASSERT_TRUE(h);
        EXPECT_EQ(scalar(*h, "SELECT CONCAT(@@character_set_client, ' ', @@collation_connection)"),
                  c.charsetAndCollation);
        // Results and connection must use the same character set as the client. The part before
        // the space is that set, so "latin1 latin1_bin" gives the expected "latin1 latin1".
        EXPECT_EQ(scalar(*h, "SELECT CONCAT(@@character_set_results, ' ', @@character_set_connection)"),
                  c.charsetAndCollation.substr(0, c.charsetAndCollation.find(' ')) + " " +
                      c.charsetAndCollation.substr(0, c.charsetAndCollation.find(' ')));
    }
    auto unknownCollation = open("collation=nope");
    ASSERT_FALSE(unknownCollation);
    EXPECT_EQ(unknownCollation.error().text(), "unknown collation: \"nope\"");
    auto unknownCharset = open("charset=nope,nix");
    ASSERT_FALSE(unknownCharset);
    // When no set in the list works, the error names the last one tried.
    EXPECT_EQ(unknownCharset.error().text(), "Can't initialize character set nix (path: compiled_in)");
}

TEST_P(MysqlConnect, PassesTheClientFlags) {
    db_->exec("CREATE TABLE t (id int PRIMARY KEY, n int)");
    db_->exec("INSERT INTO t VALUES (1, 5)");
    auto found = connected("clientFoundRows=true");
    auto changed = connected("");
    ASSERT_TRUE(found && changed);
    // Row 1 already holds n = 5, so the update matches one row and changes none. With
    // clientFoundRows the count is of matched rows, 1; without it, of changed rows, 0.
    const db::Statement same{"UPDATE t SET n = 5 WHERE id = 1", {}};
    EXPECT_EQ(found->exec(same)->rowsAffected, 1);
    EXPECT_EQ(changed->exec(same)->rowsAffected, 0);

    auto multi = connected("multiStatements=true");
    ASSERT_TRUE(multi);
    auto both = multi->exec({"INSERT INTO t VALUES (2, 1); INSERT INTO t VALUES (3, 1), (4, 1)", {}});
    ASSERT_TRUE(both) << both.error().text();
    // The count is that of the last statement, which adds two rows, and not the sum of three. With
    // row 1 the table now holds four.
    EXPECT_EQ(both->rowsAffected, 2);
    EXPECT_EQ(scalar(*multi, "SELECT count(*) FROM t"), "4");
    // The first insert succeeds and stays, and the second hits the existing key 1. The error of a
    // later statement must still be reported, while the count goes from four to five.
    EXPECT_THAT(errorOf(multi->exec({"INSERT INTO t VALUES (5, 1); INSERT INTO t VALUES (1, 1)", {}})),
                HasSubstr("Duplicate entry '1'"));
    EXPECT_EQ(scalar(*multi, "SELECT count(*) FROM t"), "5");
    // `changed` was opened without multiStatements, so the text fails as a whole and row 6 is not
    // stored.
    EXPECT_THAT(errorOf(changed->exec({"INSERT INTO t VALUES (6, 1); INSERT INTO t VALUES (7, 1)", {}})),
                HasSubstr("You have an error in your SQL syntax"));

    auto compressed = connected("compress=true");
    ASSERT_TRUE(compressed);
    EXPECT_EQ(scalar(*compressed, "SHOW SESSION STATUS LIKE 'Compression'"), "ON");
    EXPECT_EQ(scalar(*changed, "SHOW SESSION STATUS LIKE 'Compression'"), "OFF");
}

TEST_P(MysqlConnect, LoadsLocalFilesOnlyWithAllowAllFiles) {
    db_->exec("CREATE TABLE t (n int)");
    // The process id keeps test runs going on at the same time from sharing a file.
    const auto file = std::filesystem::temp_directory_path() / ("pakstow-infile-" + std::to_string(getpid()));
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the server is asked to load it.
    std::ofstream(file) << "1\n2\n";
    const db::Statement load{"LOAD DATA LOCAL INFILE '" + file.string() + "' INTO TABLE t", {}};
    auto allowed = connected("allowAllFiles=true");
    auto refused = connected("");
    ASSERT_TRUE(allowed && refused);
    EXPECT_EQ(errorOf(allowed->exec(load)), "");
    EXPECT_EQ(errorOf(refused->exec(load)), "The used command is not allowed because the MariaDB server or client "
                                            "has disabled the local infile capability");
    // Two rows from the one load that was allowed; a second load would have made it four.
    EXPECT_EQ(db_->scalar("SELECT count(*) FROM t"), "2");
    std::filesystem::remove(file);
}

TEST_P(MysqlConnect, RefusesPasswordPluginsNotAllowed) {
    auto refused = open("allowNativePasswords=false");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(),
              "Authentication plugin 'mysql_native_password' couldn't be found in restricted_auth plugin list.");
    // The same account gets in once its plugin is allowed, so the refusal above came from the
    // parameter alone.
    EXPECT_TRUE(connected("allowNativePasswords=true&allowCleartextPasswords=true"));
}

TEST_P(MysqlConnect, ReplacesAConnectionTheServerClosedWhenCheckingLiveness) {
    for (bool check : {true, false}) {
        SCOPED_TRACE(check ? "checkConnLiveness=true" : "checkConnLiveness=false");
        auto h = connected(check ? "" : "checkConnLiveness=false");
        ASSERT_TRUE(h);
        // Prepared, so the statement cache must start afresh on the new connection too.
        auto connectionId = [&]() -> std::string {
            // Adding zero leaves the id as it is but gives the statement a parameter.
            auto rows = h->query({"SELECT CONNECTION_ID() + ?", {db::Value{std::int64_t{0}}}});
            return rows ? rows->values.at(0).at(0).value_or("<null>") : "error: " + rows.error().text();
        };
        const std::string id = connectionId();
        kill(id);
        // Without the check, the first statement after the loss is the one that discovers it and
        // fails; the next gets a new connection. With the check, the dead connection is replaced
        // before the statement is sent, and no failure shows.
        if (!check) {
            EXPECT_THAT(connectionId(), HasSubstr("error: "));
        }
        const std::string next = connectionId();
        EXPECT_THAT(next, Not(HasSubstr("error")));
        EXPECT_NE(next, id);
    }
}

// Held for an action, the connection is never replaced: the statement that finds it closed fails,
// and every later one at once, in the words of that loss.
TEST_P(MysqlConnect, NeverReplacesAHeldConnectionTheServerClosed) {
    for (bool check : {true, false}) {
        SCOPED_TRACE(check ? "checkConnLiveness=true" : "checkConnLiveness=false");
        auto h = connected(check ? "" : "checkConnLiveness=false");
        ASSERT_TRUE(h);
        const std::string id = scalar(*h, "SELECT CONNECTION_ID()");
        pool(*h).holdConnection();
        kill(id);
        const std::string first = scalar(*h, "SELECT CONNECTION_ID()");
        // With the check the wording is the connection layer's own and can be compared exactly.
        // Without it the statement fails in words that are not pinned down here, so only the
        // prefix is tested.
        if (check) {
            EXPECT_EQ(first, "error: the server closed the idle connection (found by checkConnLiveness)");
        } else {
            EXPECT_THAT(first, ::testing::StartsWith("error: "));
        }
        // Cuts the seven characters of "error: " so that only the wording of the loss is passed
        // on.
        expectRefusedAfter(*h, first.substr(std::string_view("error: ").size()));
    }
}

// A refused write gives the connection up only with rejectReadOnly: before the connection is held the
// next statement gets a new one, once held none.
TEST_P(MysqlConnect, DropsAConnectionRefusedAsReadOnlyWhenAsked) {
    db_->exec("CREATE TABLE t (n int)");
    const std::string refused = "Cannot execute statement in a READ ONLY transaction";
    for (bool reject : {true, false}) {
        for (bool held : {false, true}) {
            SCOPED_TRACE(std::string(reject ? "rejectReadOnly=true" : "rejectReadOnly=false") +
                         (held ? ", held" : ""));
            auto h = connected(reject ? "rejectReadOnly=true" : "");
            ASSERT_TRUE(h);
            // Makes the session's later transactions read-only, so the insert is refused without
            // the server itself being read-only.
            ASSERT_TRUE(h->exec({"SET SESSION TRANSACTION READ ONLY", {}}));
            const std::string id = scalar(*h, "SELECT CONNECTION_ID()");
            if (held) pool(*h).holdConnection();
            EXPECT_EQ(errorOf(h->exec({"INSERT INTO t VALUES (1)", {}})), refused);
            if (reject && held) {
                expectRefusedAfter(*h, "given up by rejectReadOnly after a read-only refusal: " + refused);
                continue;
            }
            const std::string next = scalar(*h, "SELECT CONNECTION_ID()");
            EXPECT_THAT(next, Not(HasSubstr("error")));
            // The id changes exactly when rejectReadOnly is set. Without it the session survives
            // the refusal, held or not.
            EXPECT_EQ(next != id, reject);
        }
    }
}

// The client gives up a connection whose answer is late or too large; a held one stays given up.
TEST_P(MysqlConnect, GivesUpOnAnAnswerSlowerThanTheReadTimeoutOrAboveMaxAllowedPacket) {
    struct Case {
        std::string params, fits, tooMuch;
    };
    // In each case one answer fits the limit and one does not: SLEEP(10) outlasts one second, and
    // 2000 characters exceed 1024 bytes. LENGTH sends back only the number 500, not the string.
    const Case cases[] = {
        {"readTimeout=1s", "SELECT SLEEP(0)", "SELECT SLEEP(10)"},
        {"maxAllowedPacket=1024", "SELECT LENGTH(REPEAT('x', 500))", "SELECT REPEAT('x', 2000)"},
    };
    const std::string lost = "Lost connection to server during query";
    for (const Case& c : cases) {
        for (bool held : {false, true}) {
            SCOPED_TRACE(c.params + (held ? ", held" : ""));
            auto h = connected(c.params);
            ASSERT_TRUE(h);
            if (held) pool(*h).holdConnection();
            EXPECT_THAT(scalar(*h, c.fits), Not(HasSubstr("error")));
            EXPECT_EQ(scalar(*h, c.tooMuch), "error: " + lost);
            if (held) {
                expectRefusedAfter(*h, lost);
            } else {
                EXPECT_EQ(scalar(*h, "SELECT 1"), "1");
            }
        }
    }
}

TEST_P(MysqlConnect, SendsDateTimesTruncatedAndInTheZoneOfLoc) {
    // Six decimals keep the microseconds, and datetime stores no zone, so db_ reads back exactly
    // the local time that was sent.
    db_->exec("CREATE TABLE t (at datetime(6))");
    using namespace std::chrono;
    struct Case {
        std::string params, stored;
        int summerOf = 2026;  // the date-time sent is 1 July of that year, 10:59:12.345678 UTC
    };
    // New York is four hours behind UTC in July, so 10:59 is stored as 06:59, and truncating to
    // the hour leaves 06:00. Truncating to 1ms turns .345678 into .345000. Berlin is two hours
    // ahead, which gives 12:59.
    const Case cases[] = {
        {"", "2026-07-01 10:59:12.345678"},
        {"loc=America%2FNew_York", "2026-07-01 06:59:12.345678"},
        {"loc=America%2FNew_York&timeTruncate=1h", "2026-07-01 06:00:00.000000"},
        {"timeTruncate=1ms", "2026-07-01 10:59:12.345000"},
        // Past the last transition the zone file lists, its closing rule still gives summer time.
        {"loc=Europe%2FBerlin", "2050-07-01 12:59:12.345678", 2050},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params);
        const db::DateTime t{.instant = sys_days{year{c.summerOf} / 7 / 1} + 10h + 59min + 12s + 345678us};
        auto h = connected(c.params);
        ASSERT_TRUE(h);
        // Leaves the inserted row as the only one, so the SELECT below cannot pick up that of an
        // earlier case.
        ASSERT_TRUE(h->exec({"DELETE FROM t", {}}));
        ASSERT_TRUE(h->exec({"INSERT INTO t VALUES (?)", {db::Value{t}}}));
        EXPECT_EQ(db_->scalar("SELECT at FROM t"), c.stored);
    }
}

TEST_P(MysqlConnect, ReachesTheServerByNameAndBySocket) {
    auto byName = connected("", "localhost");
    ASSERT_TRUE(byName);
    EXPECT_EQ(scalar(*byName, "SELECT @@port"), envOr("TEST_MYSQL_PORT"));
    const std::string socket = envOr("TEST_MYSQL_SOCKET");
    if (socket.empty()) GTEST_SKIP() << "set TEST_MYSQL_SOCKET to run";
    std::string dsn = db_->dsn();
    // Replaces from "@tcp(" up to and including its closing bracket; the + 1 takes in the bracket
    // and leaves the slash. In "u:p@tcp(h:1)/d" that is nine characters from position 3, giving
    // "u:p@unix(s)/d" for a socket s.
    dsn.replace(dsn.find("@tcp("), dsn.find(")/") - dsn.find("@tcp(") + 1, "@unix(" + socket + ")");
    auto bySocket = db::connectToDatabase("mysql", dsn, trace_);
    ASSERT_TRUE(bySocket) << bySocket.error().text();
    EXPECT_EQ(scalar(**bySocket, "SELECT DATABASE()"), scalar(*byName, "SELECT DATABASE()"));
}

TEST_P(MysqlConnect, EncryptsAsTheTlsModeAsks) {
    const std::string ca = envOr("TEST_TLS_CA");
    if (ca.empty()) SKIP_OR_FAIL("set TEST_TLS_CA to run");
    // OpenSSL takes its default trusted certificates from the file this variable names, so it has
    // to be set before a verified connection is opened.
    setenv("SSL_CERT_FILE", ca.c_str(), 1);
    struct Case {
        std::string params, host;
        bool encrypted;
    };
    // The cases with tls=true go to localhost because they verify the name in the certificate,
    // while skip-verify and preferred also connect by address.
    const Case cases[] = {
        {"", "127.0.0.1", false},
        {"tls=false", "127.0.0.1", false},
        {"tls=true", "localhost", true},
        {"tls=skip-verify", "127.0.0.1", true},
        {"tls=preferred", "127.0.0.1", true},
        {"tls=true&allowFallbackToPlaintext=true", "localhost", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params);
        auto h = connected(c.params, c.host);
        ASSERT_TRUE(h);
        // Ssl_cipher is empty on a plain connection, so any other value means the session is
        // encrypted.
        EXPECT_EQ(scalar(*h, "SHOW SESSION STATUS LIKE 'Ssl_cipher'") != "", c.encrypted);
    }
    // A verified mode checks the host name as well as the chain.
    auto byAddress = open("tls=true", "127.0.0.1");
    ASSERT_FALSE(byAddress);
    EXPECT_EQ(byAddress.error().text(), "TLS/SSL error: Validation of SSL server certificate failed");
    // The host is one that passed above, so only the changed authority can make the next attempt
    // fail.
    setenv("SSL_CERT_FILE", envOr("TEST_TLS_OTHER_CA").c_str(), 1);
    auto otherAuthority = open("tls=true", "localhost");
    ASSERT_FALSE(otherAuthority);
    EXPECT_EQ(otherAuthority.error().text(), "TLS/SSL error: self-signed certificate in certificate chain");
    // The environment belongs to the whole process, so the setting is taken back before other
    // tests open connections.
    unsetenv("SSL_CERT_FILE");
}

INSTANTIATE_DIALECTS(MysqlConnect, DialectKind::Mysql);

}  // namespace
}  // namespace e2e
