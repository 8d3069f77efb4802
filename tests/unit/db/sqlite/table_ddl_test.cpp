#include "db/sqlite/table_ddl.hpp"

#include <gtest/gtest.h>

#include <random>

#include "fuzz_mutation.hpp"

namespace {

struct SplitCase {
    const char* sql;
    std::string head;
    std::vector<std::string> entries;
};

TEST(SqliteTableDdl, SplitsStoredDefinitionsIntoEntries) {
    const SplitCase cases[] = {
        {"CREATE TABLE `registries` (`id` integer PRIMARY KEY AUTOINCREMENT,`name` text NOT NULL,`enabled` numeric "
         "NOT NULL DEFAULT true)",
         "CREATE TABLE `registries`",
         {"`id` integer PRIMARY KEY AUTOINCREMENT", "`name` text NOT NULL", "`enabled` numeric NOT NULL DEFAULT true"}},
        {"CREATE TABLE \"t\" (\"a, b\" varchar(10,2), c decimal(10, 2) DEFAULT ('x,y'), CHECK (c > 0), "
         "CONSTRAINT `fk_x` FOREIGN KEY (`a`) REFERENCES `p`(`id`) ON DELETE CASCADE)",
         "CREATE TABLE \"t\"",
         {"\"a, b\" varchar(10,2)", "c decimal(10, 2) DEFAULT ('x,y')", "CHECK (c > 0)",
          "CONSTRAINT `fk_x` FOREIGN KEY (`a`) REFERENCES `p`(`id`) ON DELETE CASCADE"}},
        // A tab counts as a quote character, like the backtick and the quotes.
        {"create table t\n(\n\ta text,\n\tb text\n, c int)", "create table t", {"a text,\n\tb text", "c int"}},
        {"CREATE TABLE t (a text DEFAULT 'it''s, fine', b int) STRICT", "CREATE TABLE t",
         {"a text DEFAULT 'it''s, fine'", "b int"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        auto ddl = db::sqlite::parseTableDdl(c.sql);
        ASSERT_TRUE(ddl) << ddl.error().text();
        EXPECT_EQ(ddl->head, c.head);
        EXPECT_EQ(ddl->entries, c.entries);
    }
}

TEST(SqliteTableDdl, RefusesWhatItCannotRead) {
    const std::pair<const char*, const char*> cases[] = {
        {"CREATE INDEX idx ON t (a)", "invalid DDL"},
        {"", "invalid DDL"},
        {"CREATE TABLE t (a text, b int", "invalid DDL, unbalanced brackets"},
        {"CREATE TABLE t (a decimal(10,2)", "invalid DDL, unbalanced brackets"},
        {"CREATE TABLE t", "invalid DDL, unbalanced brackets"},
        {"CREATE TABLE t (a text DEFAULT 'x)", "invalid DDL, unbalanced brackets"},
    };
    for (const auto& [sql, message] : cases) {
        SCOPED_TRACE(sql);
        auto ddl = db::sqlite::parseTableDdl(sql);
        ASSERT_FALSE(ddl);
        EXPECT_EQ(ddl.error().text(), message);
    }
}

TEST(SqliteTableDdl, NamesEntries) {
    EXPECT_EQ(db::sqlite::entryName("`id` integer"), "id");
    EXPECT_EQ(db::sqlite::entryName("\"a\"\"b\" text"), "a\"b");
    EXPECT_EQ(db::sqlite::entryName("[x y] text"), "x y");
    EXPECT_EQ(db::sqlite::entryName("plain text"), "plain");
    EXPECT_TRUE(db::sqlite::entryStartsWith("constraint `x` unique (a)", "CONSTRAINT"));
    EXPECT_TRUE(db::sqlite::entryStartsWith("CHECK(a>0)", "CHECK"));
    EXPECT_FALSE(db::sqlite::entryStartsWith("checked text", "CHECK"));
}

// No input crashes the splitter: mutations of real definitions and random bytes.
TEST(SqliteTableDdl, SurvivesArbitraryInput) {
    const std::string seeds[] = {
        "CREATE TABLE `a` (`id` integer PRIMARY KEY AUTOINCREMENT,`b` text DEFAULT 'x''y',CONSTRAINT `c` "
        "FOREIGN KEY (`b`) REFERENCES `d`(`id`))",
        "CREATE TABLE t (a decimal(10,2), \"q\"\"\" text, CHECK ((a)>0))",
    };
    constexpr std::string_view alphabet = "(),'\"`\t []CREATE TABLE x\n\\";
    std::mt19937 rng(12345);
    for (int i = 0; i < 200000; ++i) {
        const std::string s = fuzz::mutated(seeds[static_cast<std::size_t>(i) % 2], rng, alphabet);
        auto ddl = db::sqlite::parseTableDdl(s);
        if (ddl) {
            for (const auto& entry : ddl->entries) (void)db::sqlite::entryName(entry);
        }
    }
}

}  // namespace
