#include "db/column_compare.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using db::ColumnInfo;
using db::ColumnSpec;
using db::DialectKind;
using db::ValueKind;

ColumnSpec declared(std::string type, bool notNull, std::optional<std::string> def, ValueKind kind, int size = 0) {
    ColumnSpec c{.name = "c", .declaredType = type, .definition = type};
    if (notNull) c.definition += " NOT NULL";
    if (def) c.definition += " DEFAULT " + *def;
    c.kind = kind;
    c.notNull = notNull;
    c.defaultValue = std::move(def);
    c.size = size;
    return c;
}

ColumnSpec key(ColumnSpec c) {
    c.primaryKey = true;
    c.autoIncrement = true;
    return c;
}

struct DiffCase {
    const char* what;
    DialectKind dialect;
    ColumnSpec column;
    ColumnInfo info;
    bool differs;
};

TEST(ColumnCompare, DecidesWhichColumnsToRewrite) {
    const DiffCase cases[] = {
        {"mysql tinyint(1) with default 1 is a boolean defaulting to true", DialectKind::Mysql,
         declared("boolean", true, "true", ValueKind::Boolean),
         {.typeName = "tinyint", .precision = 3, .scale = 0, .nullable = false, .defaultValue = "1", .comment = ""},
         false},
        {"mysql tinyint with default 0 differs from a default true", DialectKind::Mysql,
         declared("boolean", true, "true", ValueKind::Boolean),
         {.typeName = "tinyint", .nullable = false, .defaultValue = "0"}, true},
        {"mysql varchar(40) is rewritten to varchar(50)", DialectKind::Mysql,
         declared("varchar(50)", true, std::nullopt, ValueKind::Text, 50),
         {.typeName = "varchar", .length = 40, .nullable = false, .comment = ""}, true},
        {"mysql varchar(50) matches", DialectKind::Mysql,
         declared("varchar(50)", true, std::nullopt, ValueKind::Text, 50),
         {.typeName = "varchar", .length = 50, .nullable = false, .comment = ""}, false},
        {"mariadb reports json as longtext", DialectKind::Mysql, declared("json", false, std::nullopt, ValueKind::None),
         {.typeName = "longtext", .length = 4294967295, .nullable = true, .comment = ""}, false},
        {"longtext is json only on mysql", DialectKind::Postgres,
         declared("json", false, std::nullopt, ValueKind::None), {.typeName = "longtext", .nullable = true}, true},
        {"mysql text has a length but declares none", DialectKind::Mysql,
         declared("text", true, std::nullopt, ValueKind::Text), {.typeName = "text", .length = 65535, .nullable = false},
         false},
        {"mysql datetime(3) reports its fractional precision", DialectKind::Mysql,
         declared("datetime(3)", false, std::nullopt, ValueKind::Time),
         {.typeName = "datetime", .precision = 3, .nullable = true}, false},
        {"mysql int key with auto increment", DialectKind::Mysql, key(declared("int AUTO_INCREMENT", false, {}, ValueKind::Integer)),
         {.typeName = "int", .precision = 10, .scale = 0, .nullable = false, .primaryKey = true}, false},
        {"a comment on the column", DialectKind::Mysql, declared("int", true, std::nullopt, ValueKind::Integer),
         {.typeName = "int", .nullable = false, .comment = "note"}, true},
        {"postgres int8 with default 0 is a bigint defaulting to 0", DialectKind::Postgres,
         declared("bigint", true, "0", ValueKind::Integer),
         {.typeName = "int8", .length = 64, .precision = 64, .scale = 0, .nullable = false, .defaultValue = "0"},
         false},
        {"postgres numeric is decimal", DialectKind::Postgres, declared("decimal", false, std::nullopt, ValueKind::Float),
         {.typeName = "numeric", .nullable = true}, false},
        {"postgres numeric(5,2) is no plain decimal", DialectKind::Postgres,
         declared("numeric(6,2)", false, std::nullopt, ValueKind::Float),
         {.typeName = "numeric", .precision = 5, .scale = 2, .nullable = true}, true},
        {"postgres numeric(6,2) matches its declaration", DialectKind::Postgres,
         declared("numeric(6,2)", false, std::nullopt, ValueKind::Float),
         {.typeName = "numeric", .precision = 6, .scale = 2, .nullable = true}, false},
        {"postgres bool with default true", DialectKind::Postgres, declared("boolean", true, "true", ValueKind::Boolean),
         {.typeName = "bool", .length = 8, .nullable = false, .defaultValue = "true"}, false},
        {"postgres timestamptz", DialectKind::Postgres, declared("timestamptz", true, std::nullopt, ValueKind::Time),
         {.typeName = "timestamptz", .length = 64, .precision = 6, .nullable = false}, false},
        {"a nullable column declared NOT NULL is left alone", DialectKind::Postgres,
         declared("integer", true, std::nullopt, ValueKind::Integer),
         {.typeName = "int4", .length = 32, .precision = 32, .nullable = true}, false},
        {"a NOT NULL column declared nullable is rewritten", DialectKind::Postgres,
         declared("integer", false, std::nullopt, ValueKind::Integer),
         {.typeName = "int4", .length = 32, .precision = 32, .nullable = false}, true},
        {"another type with a matching default is rewritten", DialectKind::Postgres,
         declared("boolean", true, "true", ValueKind::Boolean),
         {.typeName = "int2", .length = 16, .nullable = false, .defaultValue = "1"}, true},
        {"a default the declaration lacks", DialectKind::Postgres,
         declared("varchar(20)", false, std::nullopt, ValueKind::Text, 20),
         {.typeName = "varchar", .length = 20, .nullable = true, .defaultValue = "x"}, true},
        {"a declared default the database lacks", DialectKind::Sqlite,
         declared("integer", true, "0", ValueKind::Integer), {.typeName = "integer", .nullable = false}, true},
        {"sqlite numeric boolean", DialectKind::Sqlite, declared("numeric", true, "true", ValueKind::Boolean),
         {.typeName = "numeric", .nullable = false, .defaultValue = "true", .unique = false, .primaryKey = false},
         false},
        {"sqlite declares strings as text whatever their size", DialectKind::Sqlite,
         declared("text", true, std::nullopt, ValueKind::Text, 50),
         {.typeName = "text", .nullable = false, .unique = false, .primaryKey = false}, false},
        {"sqlite varchar(50) is no text", DialectKind::Sqlite, declared("text", true, std::nullopt, ValueKind::Text, 50),
         {.typeName = "varchar", .length = 50, .nullable = false}, true},
        {"sqlite key", DialectKind::Sqlite, key(declared("integer PRIMARY KEY AUTOINCREMENT", false, {}, ValueKind::Integer)),
         {.typeName = "integer", .nullable = true, .primaryKey = true}, false},
        {"a key keeps a type of another name", DialectKind::Sqlite,
         key(declared("integer PRIMARY KEY AUTOINCREMENT", false, {}, ValueKind::Integer)),
         {.typeName = "int", .nullable = false, .defaultValue = "1", .primaryKey = true}, false},
        {"an unreported type decides nothing by itself", DialectKind::Sqlite,
         declared("datetime", false, std::nullopt, ValueKind::Time), {.name = "c"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(db::columnDiffers(c.column, c.info, c.dialect), c.differs);
    }
}

TEST(ColumnCompare, LengthsInTheDefinitionCountOnlyWhenReported) {
    // A declared size of 0 with a length in the type: the one number of the definition decides.
    ColumnSpec column = declared("char(8)", false, std::nullopt, ValueKind::Text);
    EXPECT_TRUE(db::columnDiffers(column, {.typeName = "char", .length = 4, .nullable = true}, DialectKind::Postgres));
    EXPECT_FALSE(db::columnDiffers(column, {.typeName = "char", .nullable = true}, DialectKind::Postgres));
    EXPECT_FALSE(db::columnDiffers(column, {.typeName = "char", .length = 8, .nullable = true}, DialectKind::Postgres));
}

struct DefaultCase {
    ValueKind kind;
    const char* reported;
    const char* declared;
    bool differs;
};

TEST(ColumnCompare, ComparesDefaultsByValueKind) {
    const DefaultCase cases[] = {
        {ValueKind::Boolean, "1", "true", false},      {ValueKind::Boolean, "t", "true", false},
        {ValueKind::Boolean, "True", "1", false},      {ValueKind::Boolean, "0", "false", false},
        {ValueKind::Boolean, "yes", "false", false},   {ValueKind::Boolean, "0", "true", true},
        {ValueKind::Boolean, "b'1'", "true", true},    {ValueKind::Time, "now()", "NOW", false},
        {ValueKind::Time, "CURRENT_TIMESTAMP", "current_timestamp()", false},
        {ValueKind::Time, "now()", "today", true},     {ValueKind::Text, "abc", "'abc'", false},
        {ValueKind::Text, "abc", "\"'abc'\"", false},  {ValueKind::Text, "'abc'", "'abc'", false},
        {ValueKind::Text, "ab", "'abc'", true},        {ValueKind::Integer, "0", "0", false},
        {ValueKind::Integer, "00", "0", true},         {ValueKind::Float, "1.5", "1.50", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.reported) + " / " + c.declared);
        EXPECT_EQ(db::defaultDiffers(c.kind, c.reported, c.declared), c.differs);
    }
    for (const char* t : {"1", "t", "T", "TRUE", "true", "True"}) EXPECT_TRUE(db::truthValue(t)) << t;
    for (const char* f : {"0", "f", "false", "yes", "tRUE", ""}) EXPECT_FALSE(db::truthValue(f)) << f;
}

TEST(ColumnCompare, AliasTables) {
    auto aliases = [](DialectKind d, std::string_view t) {
        auto span = db::typeAliases(d, t);
        return std::vector<std::string_view>(span.begin(), span.end());
    };
    using V = std::vector<std::string_view>;
    EXPECT_EQ(aliases(DialectKind::Postgres, "int8"), V{"bigint"});
    EXPECT_EQ(aliases(DialectKind::Postgres, "bigint"), V{"int8"});
    EXPECT_EQ(aliases(DialectKind::Postgres, "varchar"), V{"character varying"});
    EXPECT_EQ(aliases(DialectKind::Postgres, "timestamp with time zone"), V{"timestamptz"});
    EXPECT_EQ(aliases(DialectKind::Postgres, "tinyint"), V{});
    EXPECT_EQ(aliases(DialectKind::Mysql, "tinyint"), V{"bool"});
    EXPECT_EQ(aliases(DialectKind::Mysql, "bool"), V{"tinyint"});
    EXPECT_EQ(aliases(DialectKind::Mysql, "longtext"), V{"json"});
    EXPECT_EQ(aliases(DialectKind::Mysql, "int8"), V{});
    EXPECT_EQ(aliases(DialectKind::Sqlite, "bool"), V{});

    EXPECT_TRUE(db::keepsType(DialectKind::Postgres, "int8", "bigint"));
    EXPECT_TRUE(db::keepsType(DialectKind::Postgres, "BOOL", "bool"));
    EXPECT_TRUE(db::keepsType(DialectKind::Postgres, "timestamptz", "timestamp with time zone"));
    EXPECT_FALSE(db::keepsType(DialectKind::Postgres, "varchar", "varchar(50)"));
    EXPECT_FALSE(db::keepsType(DialectKind::Postgres, "int2", "boolean"));
}

}  // namespace
