#include "db/postgres/passfile.hpp"

#include <gtest/gtest.h>

namespace {

using db::postgres::findPassword;
using db::postgres::parsePassfile;

TEST(PostgresPassfile, ReadsEntries) {
    const auto entries = parsePassfile(
        "# comment line\n"
        "db1:5432:app:app_user:first\r\n"
        "short:line\n"
        R"(h\:1:*:d\\b:u:pass:with:colons)"
        "\n"
        R"(h2:*:*:*:back\\slash\:)");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].host, "db1");
    EXPECT_EQ(entries[0].port, "5432");
    EXPECT_EQ(entries[0].database, "app");
    EXPECT_EQ(entries[0].user, "app_user");
    EXPECT_EQ(entries[0].password, "first");
    EXPECT_EQ(entries[1].host, "h:1");
    EXPECT_EQ(entries[1].database, R"(d\b)");
    EXPECT_EQ(entries[1].password, "pass:with:colons");
    EXPECT_EQ(entries[2].password, R"(back\slash:)");
}

TEST(PostgresPassfile, FindsTheFirstMatchingLine) {
    const auto entries = parsePassfile(
        "db1:5432:app:app_user:exact\n"
        "db1:*:*:app_user:any-port\n"
        "localhost:5432:*:*:local\n"
        "*:*:*:admin:admin-anywhere\n"
        "*:*:*:*:fallback\n");
    struct Case {
        std::string_view host, port, database, user, password;
    };
    const Case cases[] = {
        {"db1", "5432", "app", "app_user", "exact"},
        {"db1", "6543", "app", "app_user", "any-port"},
        {"db1", "5432", "other", "app_user", "any-port"},
        {"localhost", "5432", "x", "y", "local"},
        {"/var/run/postgresql", "5432", "x", "y", "local"},
        {"/tmp", "5433", "x", "admin", "admin-anywhere"},
        {"db2", "1", "x", "y", "fallback"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.host) + " " + std::string(c.user));
        EXPECT_EQ(findPassword(entries, c.host, c.port, c.database, c.user), c.password);
    }
    EXPECT_FALSE(findPassword(parsePassfile("db1:5432:app:app_user:pw\n"), "db2", "5432", "app", "app_user"));
    const auto missing = db::postgres::readPassfile("/nonexistent/.pgpass");
    EXPECT_TRUE(missing.entries.empty());
    EXPECT_EQ(missing.warning, "");
}

}  // namespace
