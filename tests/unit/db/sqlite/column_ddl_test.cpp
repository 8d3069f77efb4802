#include "db/sqlite/column_ddl.hpp"

#include <gtest/gtest.h>

#include <random>

#include "fuzz_mutation.hpp"

namespace {

using db::ColumnInfo;

struct EntryCase {
    const char* entry;
    ColumnInfo expected;
};

TEST(SqliteColumns, ReadsColumnEntries) {
    const EntryCase cases[] = {
        {"`id` integer PRIMARY KEY AUTOINCREMENT",
         {.name = "id", .typeName = "integer", .fullType = "integer", .nullable = true, .unique = false,
          .primaryKey = true}},
        {"`enabled` numeric NOT NULL DEFAULT true",
         {.name = "enabled", .typeName = "numeric", .fullType = "numeric", .nullable = false,
          .defaultValue = "true", .unique = false, .primaryKey = false}},
        {"name varchar(50) NULL UNIQUE",
         {.name = "name", .typeName = "varchar", .fullType = "varchar(50)", .length = 50, .nullable = true,
          .unique = true, .primaryKey = false}},
        {"\"a\"\"b\" text default \"x\"",
         {.name = "a\"b", .typeName = "text", .fullType = "text", .nullable = true, .defaultValue = "x",
          .unique = false, .primaryKey = false}},
        {"[col] integer DEFAULT (0) NOT NULL",
         {.name = "col", .typeName = "integer", .fullType = "integer", .nullable = false,
          .defaultValue = "0) NOT NULL", .unique = false, .primaryKey = false}},
        {"c datetime DEFAULT (datetime('now'))",
         {.name = "c", .typeName = "datetime", .fullType = "datetime", .nullable = true,
          .defaultValue = "datetime('now')", .unique = false, .primaryKey = false}},
        {"c text DEFAULT NULL",
         {.name = "c", .typeName = "text", .fullType = "text", .nullable = true, .unique = false,
          .primaryKey = false}},
        // A cut-off decimal(10,2): the type stops at the comma.
        {"c decimal(10,2) NOT NULL",
         {.name = "c", .typeName = "decimal", .fullType = "decimal(10", .length = 10, .nullable = false,
          .unique = false, .primaryKey = false}},
        // A number in the type's name is no size.
        {"c int8",
         {.name = "c", .typeName = "int8", .fullType = "int8", .nullable = true, .unique = false,
          .primaryKey = false}},
        {"c char(2)(3)",
         {.name = "c", .typeName = "char(2)(3)", .fullType = "char(2)(3)", .nullable = true, .unique = false,
          .primaryKey = false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        auto info = db::sqlite::parseColumnEntry(c.entry);
        ASSERT_TRUE(info);
        EXPECT_EQ(*info, c.expected);
    }
    for (const char* other : {"`typeless`", "c", "`unclosed text", "(a) text", "c  ,x"}) {
        EXPECT_FALSE(db::sqlite::parseColumnEntry(other)) << other;
    }
}

TEST(SqliteColumns, ReadsTableConstraintsAndChecksIndexes) {
    const std::string indexes[] = {"CREATE UNIQUE INDEX `idx_t_a` ON `t`(`a`)",
                                   "create index if not exists x_y on t (b)"};
    auto columns = db::sqlite::parseStoredColumns(
        "CREATE TABLE `t` (`a` text NOT NULL,`b` integer,checked text,CHECK (b > 0),CONSTRAINT `uni_t_a` UNIQUE "
        "(`a`),CONSTRAINT uni_t_ab UNIQUE (`a`,`b`),CONSTRAINT `fk_t` FOREIGN KEY (`b`) REFERENCES `p`(`id`),"
        "PRIMARY KEY (`b`, \"checked\"))",
        indexes);
    ASSERT_TRUE(columns) << columns.error().text();
    ASSERT_EQ(columns->size(), 3u);
    EXPECT_EQ((*columns)[0].name, "a");
    EXPECT_EQ((*columns)[0].unique, true);
    EXPECT_EQ((*columns)[0].primaryKey, false);
    EXPECT_EQ((*columns)[1].name, "b");
    EXPECT_EQ((*columns)[1].unique, false);
    EXPECT_EQ((*columns)[1].primaryKey, true);
    EXPECT_EQ((*columns)[2].name, "checked");
    EXPECT_EQ((*columns)[2].primaryKey, true);

    const std::pair<std::string, std::string> failures[] = {
        {"CREATE TABLE t (a text", "invalid DDL, unbalanced brackets"},
        {"CREATE VIEW v AS SELECT 1", "invalid DDL"},
        {"CREATE TABLE t (a text)|CREATE INDEX ON t (a)", "invalid DDL"},
        {"CREATE TABLE t (a text)|CREATE INDEX i (a)", "invalid DDL"},
        {"CREATE TABLE t (a text)|CREATE TRIGGER x AFTER INSERT ON t BEGIN SELECT 1; END", "invalid DDL"},
    };
    for (const auto& [sql, message] : failures) {
        SCOPED_TRACE(sql);
        const auto bar = sql.find('|');
        std::vector<std::string> index;
        if (bar != std::string::npos) index.push_back(sql.substr(bar + 1));
        auto parsed = db::sqlite::parseStoredColumns(sql.substr(0, bar), index);
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error().text(), message);
    }
}

// No input crashes the column parser: mutations of real entries and random bytes.
TEST(SqliteColumns, SurvivesArbitraryInput) {
    const std::string seeds[] = {
        "`enabled` numeric NOT NULL DEFAULT true",
        "\"a\"\"b\" varchar(50) DEFAULT ('x') UNIQUE",
        "CONSTRAINT `uni_t_a` UNIQUE (`a`)",
        "PRIMARY KEY (`a`,[b])",
    };
    constexpr std::string_view alphabet = "(),'\"`\t []0123456789 DEFAULT NULL UNIQUE PRIMARY KEY CONSTRAINT\n\\";
    std::mt19937 rng(4242);
    for (int i = 0; i < 200000; ++i) {
        const std::string s = fuzz::mutated(seeds[static_cast<std::size_t>(i) % 4], rng, alphabet);
        if (auto info = db::sqlite::parseColumnEntry(s)) {
            EXPECT_FALSE(info->name.empty() && s.front() != '`' && s.front() != '"' && s.front() != '[' &&
                         s.front() != '\'')
                << s;
        }
        const std::string indexes[] = {s};
        (void)db::sqlite::parseStoredColumns("CREATE TABLE t (" + s + ", b text)", {});
        (void)db::sqlite::parseStoredColumns("CREATE TABLE t (a text)", indexes);
    }
}

}  // namespace
