/*
 * Checks cli::parseFlags() on argument lists, with a map standing in for the environment and a
 * string stream for the error output. parse() puts the program name in front and returns the
 * outcome with the text written. Three results are covered: a configuration with status 0 and no
 * output, status 2 with an error line before the usage text, and status 0 without a configuration
 * when help is asked for. usage() holds the expected help text.
 */
#include "cli/flags.hpp"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Vars = std::map<std::string, std::string, std::less<>>;

// The first line of usage() repeats this name, so the two must change together.
constexpr std::string_view kProgram = "./pakstow-migrate";

/// The usage text, with `driverDefault` after the --driver line's usage.
std::string usage(std::string_view driverDefault) {
    // Flags stand in alphabetical order and the text is compared whole, so a new or reworded flag
    // has to be changed here too. A flag's description line starts with four spaces and a tab.
    return "Usage of ./pakstow-migrate:\n"
           "  -action string\n"
           "    \tAction: migrate, rollback, rollback-to, list (default \"migrate\")\n"
           "  -driver string\n"
           "    \tDatabase driver (postgres, mysql, sqlite)" +
           std::string(driverDefault) +
           "\n"
           "  -dsn string\n"
           "    \tDatabase connection string\n"
           "  -log-level string\n"
           "    \tLog level: debug, info, warn, error (default \"info\")\n"
           "  -target string\n"
           "    \tTarget migration ID (for rollback-to)\n"
           "  -timeout duration\n"
           "    \tMigration timeout (default 10m0s)\n";
}
const std::string kUsage = usage("");

struct Parsed {
    cli::ParseOutcome outcome;
    std::string err;
};

Parsed parse(std::vector<std::string_view> args, const Vars& vars = {}) {
    args.insert(args.begin(), kProgram);
    std::ostringstream err;
    auto getenv = [&vars](std::string_view name) -> std::optional<std::string> {
        auto it = vars.find(name);
        // A missing name gives std::nullopt while a stored "" comes back as an empty string, so
        // cases can tell unset from empty.
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
    auto outcome = cli::parseFlags(args, getenv, err);
    return {std::move(outcome), err.str()};
}

struct ConfigCase {
    std::vector<std::string_view> args;
    Vars vars;
    cli::MigrationConfig want;
};

cli::MigrationConfig config(std::string driver, std::string dsn, std::chrono::nanoseconds timeout, std::string action,
                            std::string target, std::string level) {
    // Five of the six values are strings, so swapping two still compiles; keep to driver, DSN,
    // timeout, action, target, level.
    return {std::move(driver), std::move(dsn), timeout, std::move(action), std::move(target), std::move(level)};
}

TEST(ParseFlags, FillsTheConfiguration) {
    const Vars env = {{"DB_DRIVER", "postgres"}, {"DATABASE_URL", "postgres://u@h/db"}};
    // One or two dashes mean the same, and a value follows "=" or is the next argument. The split
    // is at the first "=", so "--action=a=b" gives "a=b". The next argument is taken even if it
    // looks like a flag, as "--target" does. Of repeated flags the last wins. Actions are not
    // checked against the known ones at this stage.
    const ConfigCase cases[] = {
        {{}, {}, config("", "", 10min, "migrate", "", "info")},
        {{"-action", "list"}, {}, config("", "", 10min, "list", "", "info")},
        {{"--action", "list"}, {}, config("", "", 10min, "list", "", "info")},
        {{"-action=list"}, {}, config("", "", 10min, "list", "", "info")},
        {{"--action=list"}, {}, config("", "", 10min, "list", "", "info")},
        {{"--action=a=b"}, {}, config("", "", 10min, "a=b", "", "info")},
        {{"--action", "--target"}, {}, config("", "", 10min, "--target", "", "info")},
        {{"--action", "a", "-action", "b"}, {}, config("", "", 10min, "b", "", "info")},
        {{"--driver", "sqlite", "--dsn=file.db", "--target", "202601030001", "--log-level", "debug"},
         {},
         config("sqlite", "file.db", 10min, "migrate", "202601030001", "debug")},
        {{"--timeout", "90s"}, {}, config("", "", 90s, "migrate", "", "info")},
        {{"-timeout=0"}, {}, config("", "", 0s, "migrate", "", "info")},
        {{"-timeout", "-5m"}, {}, config("", "", -5min, "migrate", "", "info")},
        {{"--timeout=1.5h"}, {}, config("", "", 90min, "migrate", "", "info")},
        // Flags stop at the first positional argument, at a lone "-" and after "--".
        {{"list", "--action", "list"}, {}, config("", "", 10min, "migrate", "", "info")},
        {{"--target", "x", "list", "--action", "list"}, {}, config("", "", 10min, "migrate", "x", "info")},
        {{"-", "--action", "list"}, {}, config("", "", 10min, "migrate", "", "info")},
        {{"--", "--action", "list"}, {}, config("", "", 10min, "migrate", "", "info")},
        {{"list", "-h"}, {}, config("", "", 10min, "migrate", "", "info")},
        {{"list", "--bogus"}, {}, config("", "", 10min, "migrate", "", "info")},
        // The environment gives defaults; a flag wins even when empty; an empty variable is unset.
        {{}, env, config("postgres", "postgres://u@h/db", 10min, "migrate", "", "info")},
        {{"--driver=", "--dsn", ""}, env, config("", "", 10min, "migrate", "", "info")},
        {{"--driver", "mysql"}, env, config("mysql", "postgres://u@h/db", 10min, "migrate", "", "info")},
        {{}, {{"DB_DRIVER", ""}, {"DATABASE_URL", ""}}, config("", "", 10min, "migrate", "", "info")},
    };
    for (const auto& c : cases) {
        std::string trace;
        for (auto a : c.args) trace += std::string(a) + " ";
        SCOPED_TRACE(trace);
        auto got = parse(c.args, c.vars);
        EXPECT_EQ(got.err, "");
        EXPECT_EQ(got.outcome.exitStatus, 0);
        // ASSERT ends the test on failure; going on would read an empty optional below.
        ASSERT_TRUE(got.outcome.config.has_value());
        const auto& cfg = *got.outcome.config;
        EXPECT_EQ(cfg.Driver, c.want.Driver);
        EXPECT_EQ(cfg.DSN, c.want.DSN);
        EXPECT_EQ(cfg.Timeout, c.want.Timeout);
        EXPECT_EQ(cfg.Action, c.want.Action);
        EXPECT_EQ(cfg.TargetID, c.want.TargetID);
        EXPECT_EQ(cfg.LogLevel, c.want.LogLevel);
    }
}

struct ErrorCase {
    std::vector<std::string_view> args;
    std::string_view message;
};

TEST(ParseFlags, ReportsErrorsBeforeTheUsageText) {
    // Messages name a flag with one dash however it was typed, but a syntax error repeats the
    // argument as given. Names are case-sensitive. A duration needs a unit, so "600" is refused,
    // while the test above accepts a bare "0". A refused value is printed quoted, with its tab and
    // quotes escaped.
    const ErrorCase cases[] = {
        {{"--nope"}, "flag provided but not defined: -nope\n"},
        {{"-nope=1"}, "flag provided but not defined: -nope\n"},
        {{"-Action", "list"}, "flag provided but not defined: -Action\n"},
        {{"--action", "list", "--bogus", "x"}, "flag provided but not defined: -bogus\n"},
        {{"--action"}, "flag needs an argument: -action\n"},
        {{"--target", "x", "-timeout"}, "flag needs an argument: -timeout\n"},
        {{"---action", "list"}, "bad flag syntax: ---action\n"},
        {{"---"}, "bad flag syntax: ---\n"},
        {{"-=x"}, "bad flag syntax: -=x\n"},
        {{"--=x"}, "bad flag syntax: --=x\n"},
        {{"--timeout", "600"}, "invalid value \"600\" for flag -timeout: parse error\n"},
        {{"--timeout="}, "invalid value \"\" for flag -timeout: parse error\n"},
        {{"-timeout=10 m"}, "invalid value \"10 m\" for flag -timeout: parse error\n"},
        {{"--timeout", "1\t\"h\""}, "invalid value \"1\\t\\\"h\\\"\" for flag -timeout: parse error\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        auto got = parse(c.args);
        EXPECT_EQ(got.outcome.exitStatus, 2);
        EXPECT_FALSE(got.outcome.config.has_value());
        // parse() got no variables, so the usage text shows no driver default.
        EXPECT_EQ(got.err, std::string(c.message) + kUsage);
    }
}

TEST(ParseFlags, HelpWritesOnlyTheUsageText) {
    // Parsing stops at the help flag, so "--bogus" after it is not reported.
    const std::vector<std::string_view> cases[] = {
        {"-h"},
        {"-help"},
        {"--h"},
        {"--help"},
        {"--action", "list", "-h", "--bogus"},
        // An undefined flag's value is never read, so a help flag with "=" still asks for help.
        {"-help=x"},
        {"--h="},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.front());
        auto got = parse(args);
        EXPECT_EQ(got.outcome.exitStatus, 0);
        EXPECT_FALSE(got.outcome.config.has_value());
        EXPECT_EQ(got.err, kUsage);
    }
}

TEST(ParseFlags, UsageShowsEnvironmentDefaultsExceptTheDsn) {
    // The default shown is the variable's value, not the "mysql" given before --help. A connection
    // string may hold a password, as this one does, so the usage text must leave it out.
    auto got = parse({"--driver", "mysql", "--help"},
                     {{"DB_DRIVER", "postgres"}, {"DATABASE_URL", "postgres://user:secret@db/store"}});
    EXPECT_EQ(got.err, usage(" (default \"postgres\")"));
}

TEST(ParseFlags, UsageQuotesTheDriverDefault) {
    // The variable holds a quote, a backslash, a tab, an accented letter and a 0x01 byte. All but
    // the letter are escaped.
    auto got = parse({"-h"}, {{"DB_DRIVER", "a\"b\\c\td\u00e9\x01"}});
    EXPECT_EQ(got.err, usage(" (default \"a\\\"b\\\\c\\td\u00e9\\x01\")"));
}

TEST(ParseFlags, UsageNamesTheProgramAsInvoked) {
    // Calls parseFlags() directly, because parse() would insert kProgram and this case needs an
    // empty program name.
    const std::string_view args[] = {"", "-h"};
    std::ostringstream err;
    auto outcome = cli::parseFlags(args, [](std::string_view) { return std::nullopt; }, err);
    EXPECT_EQ(outcome.exitStatus, 0);
    // The 12 characters are "Usage of :", the newline and the first space of the flag list.
    EXPECT_EQ(err.str().substr(0, 12), "Usage of :\n ");
}

}  // namespace
