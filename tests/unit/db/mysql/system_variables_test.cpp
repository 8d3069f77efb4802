#include "db/mysql/system_variables.hpp"

#include <gtest/gtest.h>

namespace {

using db::mysql::setVariableStatement;

/// Marks the values that went through the connection's quoting.
std::string marked(std::string_view text) { return std::string("<").append(text).append(">"); }

TEST(MysqlSystemVariables, WritesNumbersWordsAndWellFormedStringsAsTheyAre) {
    struct Case {
        std::string_view name, value, statement;
    };
    const Case cases[] = {
        {"wait_timeout", "100", "SET wait_timeout=100"},
        {"wait_timeout", "-5", "SET wait_timeout=-5"},
        {"long_query_time", "+0.5", "SET long_query_time=+0.5"},
        {"sql_mode", "ANSI", "SET sql_mode=ANSI"},
        {"autocommit", "ON", "SET autocommit=ON"},
        {"time_zone", "'+00:00'", "SET time_zone='+00:00'"},
        {"sql_mode", "'ANSI,TRADITIONAL'", "SET sql_mode='ANSI,TRADITIONAL'"},
        {"init_connect", "'it''s'", "SET init_connect='it''s'"},
        {"sql_mode", "''", "SET sql_mode=''"},
        {"@@sql_mode", "ANSI", "SET @@sql_mode=ANSI"},
        {"@@session.sql_mode", "ANSI", "SET @@session.sql_mode=ANSI"},
        {"@@SESSION.sql_mode", "ANSI", "SET @@SESSION.sql_mode=ANSI"},
        {"@@local.wait_timeout", "7", "SET @@local.wait_timeout=7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + std::string(c.value));
        auto statement = setVariableStatement(c.name, c.value, marked);
        ASSERT_TRUE(statement) << statement.error().text();
        EXPECT_EQ(*statement, c.statement);
    }
}

TEST(MysqlSystemVariables, QuotesEveryOtherValue) {
    struct Case {
        std::string_view value, statement;
    };
    const Case cases[] = {
        {"", "SET sql_mode=<>"},
        {"ANSI,TRADITIONAL", "SET sql_mode=<ANSI,TRADITIONAL>"},
        {"+00:00", "SET sql_mode=<+00:00>"},
        {"1e5", "SET sql_mode=<1e5>"},
        {"1.", "SET sql_mode=<1.>"},
        {"ANSI; DROP TABLE users", "SET sql_mode=<ANSI; DROP TABLE users>"},
        {"ANSI'; DROP TABLE users; -- ", "SET sql_mode=<ANSI'; DROP TABLE users; -- >"},
        {"'ANSI", "SET sql_mode=<'ANSI>"},
        {"\"ANSI\"", "SET sql_mode=<\"ANSI\">"},
        {"'", "SET sql_mode=<'>"},
        {"@@global.sql_mode", "SET sql_mode=<@@global.sql_mode>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        auto statement = setVariableStatement("sql_mode", c.value, marked);
        ASSERT_TRUE(statement) << statement.error().text();
        EXPECT_EQ(*statement, c.statement);
    }
}

TEST(MysqlSystemVariables, RefusesNamesThatAreNotPlainAndMalformedQuotedStrings) {
    struct Case {
        std::string_view name, value, error;
    };
    const Case cases[] = {
        {"sql_mode=ANSI;DROP TABLE t;SET x", "1",
         R"(invalid DSN: system variable name "sql_mode=ANSI;DROP TABLE t;SET x" is not a plain name)"},
        {"@@global.sql_mode", "ANSI", R"(invalid DSN: system variable name "@@global.sql_mode" is not a plain name)"},
        {"session.sql_mode", "ANSI", R"(invalid DSN: system variable name "session.sql_mode" is not a plain name)"},
        {"@sql_mode", "ANSI", R"(invalid DSN: system variable name "@sql_mode" is not a plain name)"},
        {"@@", "ANSI", R"(invalid DSN: system variable name "@@" is not a plain name)"},
        {"1x", "1", R"(invalid DSN: system variable name "1x" is not a plain name)"},
        {"`sql_mode`", "ANSI", R"(invalid DSN: system variable name "`sql_mode`" is not a plain name)"},
        {"sql_mode", "'a'b'",
         "invalid DSN: the quoted value of system variable sql_mode is not a well-formed SQL string"},
        {"sql_mode", R"('a\'; DROP TABLE t; -- ')",
         "invalid DSN: the quoted value of system variable sql_mode is not a well-formed SQL string"},
        {"sql_mode", R"('a\\')",
         "invalid DSN: the quoted value of system variable sql_mode is not a well-formed SQL string"},
        {"sql_mode", "'''",
         "invalid DSN: the quoted value of system variable sql_mode is not a well-formed SQL string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto statement = setVariableStatement(c.name, c.value, marked);
        ASSERT_FALSE(statement) << *statement;
        EXPECT_EQ(statement.error().text(), c.error);
    }
}

}  // namespace
