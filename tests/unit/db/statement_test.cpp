#include "db/statement.hpp"

#include <gtest/gtest.h>

#include "db/mysql/syntax.hpp"
#include "db/postgres/syntax.hpp"
#include "db/sqlite/syntax.hpp"

namespace {

struct QuoteCase {
    std::string_view in, postgres, mysql;
};

TEST(Syntax, QuotesIdentifiers) {
    const QuoteCase cases[] = {
        {"users", R"("users")", "`users`"},
        {R"(a"b)", R"("a""b")", R"(`a"b`)"},
        {"a`b", R"("a`b")", "`a``b`"},
        {"public.users", R"("public"."users")", "`public`.`users`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(db::postgres::syntax().quoteIdentifier(c.in), c.postgres);
        EXPECT_EQ(db::mysql::syntax().quoteIdentifier(c.in), c.mysql);
        EXPECT_EQ(db::sqlite::syntax().quoteIdentifier(c.in), c.mysql);
    }
}

TEST(Statement, FillsSlotsPerDialect) {
    const char* tmpl = "SELECT count(*) FROM ? WHERE id = ? AND x IN ? LIMIT ?";
    auto build = [&](const db::Syntax& s) {
        return db::buildStatement(s, tmpl,
                                  {db::Ident{"pakstow_migrations"}, db::Value{std::string("a")},
                                   db::ValueList{{db::Value{std::int64_t{1}}, db::Value{std::int64_t{2}}}}});
    };
    auto pg = build(db::postgres::syntax());
    EXPECT_EQ(pg.sql, R"(SELECT count(*) FROM "pakstow_migrations" WHERE id = $1 AND x IN ($2,$3) LIMIT ?)");
    EXPECT_EQ(pg.args.size(), 3u);
    auto my = build(db::mysql::syntax());
    EXPECT_EQ(my.sql, "SELECT count(*) FROM `pakstow_migrations` WHERE id = ? AND x IN (?,?) LIMIT ?");
}

TEST(Statement, WritesExpressionsAndTableColumns) {
    auto st = db::buildStatement(db::postgres::syntax(), "CREATE INDEX ? ON ??",
                                 {db::Ident{"idx_a"}, db::Ident{"t"}, db::IdentList{{"a", "b"}}});
    EXPECT_EQ(st.sql, R"(CREATE INDEX "idx_a" ON "t"("a","b"))");
    auto ex = db::buildStatement(db::postgres::syntax(), "WHERE table_schema = ?", {db::Expr{"CURRENT_SCHEMA()"}});
    EXPECT_EQ(ex.sql, "WHERE table_schema = CURRENT_SCHEMA()");
    EXPECT_TRUE(ex.args.empty());
}

}  // namespace
