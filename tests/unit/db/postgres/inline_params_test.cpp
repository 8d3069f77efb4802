#include "db/postgres/inline_params.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct InlineCase {
    std::string_view sql;
    std::string_view expected;
};

TEST(PostgresInlineParams, WritesPlaceholdersOutsideQuotesAndComments) {
    const std::vector<std::string> literals{"'a'", "NULL", "'it''s'"};
    const InlineCase cases[] = {
        {"SELECT $1", "SELECT 'a'"},
        {"INSERT INTO t (a,b,c) VALUES ($1,$2,$3)", "INSERT INTO t (a,b,c) VALUES ('a',NULL,'it''s')"},
        {"SELECT $3, $1, $1", "SELECT 'it''s', 'a', 'a'"},
        {"SELECT x-$1", "SELECT x-'a'"},
        {"SELECT '$1', $2", "SELECT '$1', NULL"},
        {"SELECT 'it''s $1', $1", "SELECT 'it''s $1', 'a'"},
        {R"(SELECT E'\'$1', $1)", R"(SELECT E'\'$1', 'a')"},
        {R"(SELECT '\', $1)", R"(SELECT '\', 'a')"},
        {R"(SELECT "col$1", "a""$1", $1)", R"(SELECT "col$1", "a""$1", 'a')"},
        {"SELECT a$1, $1", "SELECT a$1, 'a'"},
        {"SELECT 1 -- $1\n, $1", "SELECT 1 -- $1\n, 'a'"},
        {"SELECT /* $1 /* $2 */ $3 */ $1", "SELECT /* $1 /* $2 */ $3 */ 'a'"},
        {"SELECT $$ $1 $$, $1", "SELECT $$ $1 $$, 'a'"},
        {"SELECT $fn$ $1 $x$ $fn$, $2", "SELECT $fn$ $1 $x$ $fn$, NULL"},
        {"SELECT 'unterminated $1", "SELECT 'unterminated $1"},
        {"SELECT $", "SELECT $"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        auto out = db::postgres::inlineParams(c.sql, literals);
        ASSERT_TRUE(out.has_value()) << out.error().text();
        EXPECT_EQ(*out, c.expected);
    }
}

TEST(PostgresInlineParams, RefusesPlaceholdersBeyondTheParameters) {
    const std::vector<std::string> literals{"'a'"};
    const InlineCase cases[] = {
        {"SELECT $2", "there is no parameter $2"},
        {"SELECT $0", "there is no parameter $0"},
        {"SELECT $99999999999999999999", "there is no parameter $99999999999999999999"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        auto out = db::postgres::inlineParams(c.sql, literals);
        ASSERT_FALSE(out.has_value());
        EXPECT_EQ(out.error().text(), c.expected);
    }
}

}  // namespace
