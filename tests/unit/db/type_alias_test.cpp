#include "db/type_alias.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "db/mysql/dialect.hpp"
#include "db/postgres/dialect.hpp"
#include "db/sqlite/dialect.hpp"

namespace {

TEST(TypeAlias, DialectTables) {
    auto aliases = [](const db::Dialect& d, std::string_view t) {
        auto span = db::aliasesOf(d.typeAliases(), t);
        return std::vector<std::string_view>(span.begin(), span.end());
    };
    const db::Dialect& postgres = db::postgres::dialect();
    const db::Dialect& mysql = db::mysql::dialect();
    using V = std::vector<std::string_view>;
    EXPECT_EQ(aliases(postgres, "int8"), V{"bigint"});
    EXPECT_EQ(aliases(postgres, "bigint"), V{"int8"});
    EXPECT_EQ(aliases(postgres, "varchar"), V{"character varying"});
    EXPECT_EQ(aliases(postgres, "timestamp with time zone"), V{"timestamptz"});
    EXPECT_EQ(aliases(postgres, "tinyint"), V{});
    EXPECT_EQ(aliases(mysql, "tinyint"), V{"bool"});
    EXPECT_EQ(aliases(mysql, "bool"), V{"tinyint"});
    EXPECT_EQ(aliases(mysql, "longtext"), V{"json"});
    EXPECT_EQ(aliases(mysql, "int8"), V{});
    EXPECT_EQ(aliases(db::sqlite::dialect(), "bool"), V{});

    const auto pg = postgres.typeAliases();
    EXPECT_TRUE(db::keepsType(pg, "int8", "bigint"));
    EXPECT_TRUE(db::keepsType(pg, "BOOL", "bool"));
    EXPECT_TRUE(db::keepsType(pg, "timestamptz", "timestamp with time zone"));
    EXPECT_FALSE(db::keepsType(pg, "varchar", "varchar(50)"));
    EXPECT_FALSE(db::keepsType(pg, "int2", "boolean"));
}

}  // namespace
