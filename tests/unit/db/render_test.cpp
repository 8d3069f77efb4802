#include "db/render.hpp"

#include <gtest/gtest.h>

#include "db/mysql/syntax.hpp"
#include "db/postgres/syntax.hpp"
#include "db/sqlite/syntax.hpp"

namespace {

using namespace std::chrono;

db::DateTime at(int h, int m, int s, int micros, int offsetMinutes = 0) {
    auto day = sys_days{year{2026} / 1 / 3};
    auto local = day + hours{h} + minutes{m} + seconds{s} + microseconds{micros};
    return db::DateTime{time_point_cast<microseconds>(local - minutes{offsetMinutes}), minutes{offsetMinutes}, false};
}

struct RenderCase {
    const char* name;
    db::Value value;
    std::string postgres, mysql, sqlite;
};

TEST(Render, WritesEachKindOfParameter) {
    const RenderCase cases[] = {
        {"null", db::Value{}, "NULL", "NULL", "NULL"},
        {"bool", db::Value{true}, "true", "true", "true"},
        {"int", db::Value{std::int64_t{-42}}, "-42", "-42", "-42"},
        {"unsigned", db::Value{std::uint64_t{18446744073709551615u}}, "18446744073709551615",
         "18446744073709551615", "18446744073709551615"},
        {"float", db::Value{0.1}, "0.1", "0.1", "0.1"},
        {"large float", db::Value{1e21}, "1000000000000000000000", "1000000000000000000000",
         "1000000000000000000000"},
        {"apostrophe", db::Value{std::string("O'Brien")}, "'O''Brien'", "'O''Brien'", "\"O'Brien\""},
        {"double quote", db::Value{std::string("say \"hi\"")}, "'say \"hi\"'", "'say \"hi\"'",
         "\"say \"\"hi\"\"\""},
        {"printable bytes", db::Value{db::Bytes{"{\"a\":1}"}}, "'{\"a\":1}'", "'{\"a\":1}'", "\"{\"\"a\"\":1}\""},
        {"binary bytes", db::Value{db::Bytes{std::string("\x01\xff", 2)}}, "'<binary>'", "'<binary>'",
         "\"<binary>\""},
        {"time with fraction", db::Value{at(10, 11, 12, 500000, 60)}, "'2026-01-03 10:11:12.5'",
         "'2026-01-03 10:11:12.5'", "\"2026-01-03 10:11:12.5\""},
        {"whole second", db::Value{at(10, 11, 12, 0)}, "'2026-01-03 10:11:12'", "'2026-01-03 10:11:12'",
         "\"2026-01-03 10:11:12\""},
        {"milliseconds only", db::Value{at(10, 11, 12, 123456)}, "'2026-01-03 10:11:12.123'",
         "'2026-01-03 10:11:12.123'", "\"2026-01-03 10:11:12.123\""},
        {"zero time", db::Value{db::DateTime{{}, {}, true}}, "'0000-00-00 00:00:00'", "'0000-00-00 00:00:00'",
         "\"0000-00-00 00:00:00\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(db::renderValue(c.value, db::postgres::syntax().traceQuote()), c.postgres);
        EXPECT_EQ(db::renderValue(c.value, db::mysql::syntax().traceQuote()), c.mysql);
        EXPECT_EQ(db::renderValue(c.value, db::sqlite::syntax().traceQuote()), c.sqlite);
    }
}

TEST(Render, ReplacesPlaceholdersPerDialect) {
    const db::Value args[] = {db::Value{std::string("a")}, db::Value{std::int64_t{2}}};
    EXPECT_EQ(db::renderForTrace(db::postgres::syntax(), "x = $1 AND y = $2 AND z = $3 AND $10", args),
              "x = 'a' AND y = 2 AND z = $3 AND $10");
    EXPECT_EQ(db::renderForTrace(db::postgres::syntax(), "$2$1", args), "2'a'");
    EXPECT_EQ(db::renderForTrace(db::mysql::syntax(), "x = ? AND y = ? AND z = ?", args),
              "x = 'a' AND y = 2 AND z = ?");
    EXPECT_EQ(db::renderForTrace(db::sqlite::syntax(), "x = ?", args), "x = \"a\"");
}

TEST(Render, ConvertsDateTimesThroughTheGivenZone) {
    const db::Value args[] = {db::Value{at(10, 11, 12, 0, 60)}};
    auto toUtc = [](const db::DateTime& t) {
        db::DateTime out = t;
        out.offset = seconds{0};
        return out;
    };
    EXPECT_EQ(db::renderForTrace(db::mysql::syntax(), "?", args, toUtc), "'2026-01-03 09:11:12'");
    EXPECT_EQ(db::renderForTrace(db::mysql::syntax(), "?", args), "'2026-01-03 10:11:12'");
}

}  // namespace
