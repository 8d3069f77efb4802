/*
 * Runs the migration tool through runTool with chosen arguments and environment variables, then
 * checks the exit status and the stream each message goes to. Mistakes in the flags end with
 * status 2 and the usage text on standard error, while missing or unusable settings end with
 * status 1 and an error in the log on standard output. Expected log phrases are matched after
 * plain, and tracedStatements tells whether SQL was sent. The tests share no state.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <unistd.h>

#include "dialect_fixture.hpp"
#include "tool_output.hpp"

namespace e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

/// Console lines without their leading timestamp ("2026-01-03T10:11:12Z ").
std::string withoutTimestamps(const std::string& text) {
    // The group puts back the newline it matched, so lines stay apart: "\n2026-01-03T10:11:12Z
    // INF" becomes "\nINF".
    return std::regex_replace(text, std::regex("(^|\n)\\d{4}-\\d\\d-\\d\\dT[^ ]+ "), "$1");
}

TEST(CommandLine, UsageAndParserErrorsGoToStandardError) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string firstLine;
    };
    const Case cases[] = {
        {{"-h"}, 0, "Usage of " PAKSTOW_MIGRATE_PATH ":"},
        {{"--help"}, 0, "Usage of " PAKSTOW_MIGRATE_PATH ":"},
        {{"--bogus"}, 2, "flag provided but not defined: -bogus"},
        {{"--action"}, 2, "flag needs an argument: -action"},
        {{"---action=list"}, 2, "bad flag syntax: ---action=list"},
        {{"-=x"}, 2, "bad flag syntax: -=x"},
        {{"--timeout", "600"}, 2, "invalid value \"600\" for flag -timeout: parse error"},
        {{"--timeout=1x"}, 2, "invalid value \"1x\" for flag -timeout: parse error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front());
        ToolRun run = runTool(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, "");
        // The added newline makes this match the whole first line, so extra words after the
        // expected message fail.
        EXPECT_THAT(run.err, StartsWith(c.firstLine + "\n"));
        EXPECT_THAT(run.err, HasSubstr("  -timeout duration\n    \tMigration timeout (default 10m0s)\n"));
    }
}

TEST(CommandLine, MissingDriverOrConnectionStringFailsBeforeOpening) {
    ToolRun none = runTool({});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(withoutTimestamps(plain(none.out)),
              "INF Starting database migration action=migrate driver=\n"
              "FTL Migration failed error=\"driver is required (set DB_DRIVER or --driver)\"\n");

    ToolRun noDsn = runTool({}, {{"DB_DRIVER", "sqlite"}});
    EXPECT_EQ(noDsn.status, 1);
    EXPECT_THAT(plain(noDsn.out), HasSubstr("driver=sqlite"));
    EXPECT_THAT(plain(noDsn.out), HasSubstr("error=\"DSN is required (set DATABASE_URL or --dsn)\""));

    // A flag given with an empty value wins over DB_DRIVER; otherwise sqlite would be used and
    // this error would not appear.
    ToolRun emptyFlag = runTool({"--driver="}, {{"DB_DRIVER", "sqlite"}, {"DATABASE_URL", "/tmp/x.db"}});
    EXPECT_THAT(plain(emptyFlag.out), HasSubstr("error=\"driver is required (set DB_DRIVER or --driver)\""));
}

TEST(CommandLine, UnsupportedDriversAreRefusedWithoutOpeningAnything) {
    for (std::string driver : {"sqlite3", "Postgres", "mssql"}) {
        // The refusal has to name the driver, not the missing directory. Names match exactly, so
        // Postgres with a capital is refused too.
        ToolRun run = runTool({"--driver", driver, "--dsn", "/nonexistent/dir/x.db"});
        EXPECT_EQ(run.status, 1);
        EXPECT_THAT(plain(run.out),
                    HasSubstr("error=\"failed to connect to database: unsupported driver: " + driver + "\""));
        EXPECT_TRUE(tracedStatements(run.out).empty());
    }
}

TEST(CommandLine, PositionalArgumentStopsParsing) {
    // The first word is not a flag, so the --action list after it is not read and the action stays
    // migrate.
    ToolRun run = runTool({"list", "--action", "list"}, {{"DB_DRIVER", "x"}, {"DATABASE_URL", "y"}});
    EXPECT_THAT(plain(run.out), HasSubstr("action=migrate driver=x"));
}

TEST(CommandLine, ErrorLevelKeepsOnlyTheTraceOnSuccess) {
    auto dir = std::filesystem::temp_directory_path() / ("pakstow-cl-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "level.db").string();
    ToolRun run = runTool({"--driver", "sqlite", "--dsn", file, "--log-level", "error"});
    // A failure here does not end the test, so the directory is still removed below.
    EXPECT_EQ(run.status, 0) << run.out;
    const std::string out = plain(run.out);
    EXPECT_THAT(out, Not(HasSubstr(" INF ")));
    EXPECT_FALSE(tracedStatements(run.out).empty());
    std::filesystem::remove_all(dir);
}

TEST(CommandLine, UnreachablePostgresFailsAtOpenWithTheTraceLine) {
    ToolRun run = runTool({"--driver", "postgres", "--dsn", "host=127.0.0.1 port=1 user=nobody connect_timeout=5"});
    EXPECT_EQ(run.status, 1);
    const std::string out = plain(run.out);
    EXPECT_THAT(out, HasSubstr("[error] failed to initialize database, got error "));
    EXPECT_THAT(out, HasSubstr("src/cli/run.cpp:"));
    EXPECT_THAT(out, HasSubstr("error=\"failed to connect to database: "));
}

TEST(CommandLine, UnreachableMysqlFailsAtOpen) {
    ToolRun run = runTool({"--driver", "mysql", "--dsn", "nobody:secret@tcp(127.0.0.1:1)/app"});
    EXPECT_EQ(run.status, 1);
    EXPECT_THAT(plain(run.out), HasSubstr("error=\"failed to connect to database: "));
    // Searched in the raw output: the password in the DSN must not appear in any log line or
    // error.
    EXPECT_THAT(run.out, Not(HasSubstr("secret")));
}

}  // namespace
}  // namespace e2e
