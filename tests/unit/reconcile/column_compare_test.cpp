#include "reconcile/column_compare.hpp"

#include <gtest/gtest.h>

#include <string>

#include "db/mysql/dialect.hpp"
#include "db/postgres/dialect.hpp"
#include "db/sqlite/dialect.hpp"

namespace {

using db::ColumnInfo;
using db::ColumnSpec;
using db::ValueKind;
using Aliases = std::span<const db::TypeAlias>;

Aliases postgres() { return db::postgres::dialect().typeAliases(); }
Aliases mysql() { return db::mysql::dialect().typeAliases(); }
Aliases sqlite() { return db::sqlite::dialect().typeAliases(); }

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
    Aliases aliases;
    ColumnSpec column;
    ColumnInfo info;
    bool differs;
};

TEST(ColumnCompare, DecidesWhichColumnsToRewrite) {
    const DiffCase cases[] = {
        {"mysql tinyint(1) with default 1 is a boolean defaulting to true", mysql(),
         declared("boolean", true, "true", ValueKind::Boolean),
         {.typeName = "tinyint", .precision = 3, .scale = 0, .nullable = false, .defaultValue = "1", .comment = ""},
         false},
        {"mysql tinyint with default 0 differs from a default true", mysql(),
         declared("boolean", true, "true", ValueKind::Boolean),
         {.typeName = "tinyint", .nullable = false, .defaultValue = "0"}, true},
        {"mysql varchar(40) is rewritten to varchar(50)", mysql(),
         declared("varchar(50)", true, std::nullopt, ValueKind::Text, 50),
         {.typeName = "varchar", .length = 40, .nullable = false, .comment = ""}, true},
        {"mysql varchar(50) matches", mysql(),
         declared("varchar(50)", true, std::nullopt, ValueKind::Text, 50),
         {.typeName = "varchar", .length = 50, .nullable = false, .comment = ""}, false},
        {"mariadb reports json as longtext", mysql(), declared("json", false, std::nullopt, ValueKind::None),
         {.typeName = "longtext", .length = 4294967295, .nullable = true, .comment = ""}, false},
        {"longtext is json only on mysql", postgres(),
         declared("json", false, std::nullopt, ValueKind::None), {.typeName = "longtext", .nullable = true}, true},
        {"mysql text has a length but declares none", mysql(),
         declared("text", true, std::nullopt, ValueKind::Text), {.typeName = "text", .length = 65535, .nullable = false},
         false},
        {"mysql datetime(3) reports its fractional precision", mysql(),
         declared("datetime(3)", false, std::nullopt, ValueKind::Time),
         {.typeName = "datetime", .precision = 3, .nullable = true}, false},
        {"mysql int key with auto increment", mysql(), key(declared("int AUTO_INCREMENT", false, {}, ValueKind::Integer)),
         {.typeName = "int", .precision = 10, .scale = 0, .nullable = false, .primaryKey = true}, false},
        {"a comment on the column", mysql(), declared("int", true, std::nullopt, ValueKind::Integer),
         {.typeName = "int", .nullable = false, .comment = "note"}, true},
        {"postgres int8 with default 0 is a bigint defaulting to 0", postgres(),
         declared("bigint", true, "0", ValueKind::Integer),
         {.typeName = "int8", .length = 64, .precision = 64, .scale = 0, .nullable = false, .defaultValue = "0"},
         false},
        {"postgres numeric is decimal", postgres(), declared("decimal", false, std::nullopt, ValueKind::Float),
         {.typeName = "numeric", .nullable = true}, false},
        {"postgres numeric(5,2) is no plain decimal", postgres(),
         declared("numeric(6,2)", false, std::nullopt, ValueKind::Float),
         {.typeName = "numeric", .precision = 5, .scale = 2, .nullable = true}, true},
        {"postgres numeric(6,2) matches its declaration", postgres(),
         declared("numeric(6,2)", false, std::nullopt, ValueKind::Float),
         {.typeName = "numeric", .precision = 6, .scale = 2, .nullable = true}, false},
        {"postgres bool with default true", postgres(), declared("boolean", true, "true", ValueKind::Boolean),
         {.typeName = "bool", .length = 8, .nullable = false, .defaultValue = "true"}, false},
        {"postgres timestamptz", postgres(), declared("timestamptz", true, std::nullopt, ValueKind::Time),
         {.typeName = "timestamptz", .length = 64, .precision = 6, .nullable = false}, false},
        {"a nullable column declared NOT NULL is left alone", postgres(),
         declared("integer", true, std::nullopt, ValueKind::Integer),
         {.typeName = "int4", .length = 32, .precision = 32, .nullable = true}, false},
        {"a NOT NULL column declared nullable is rewritten", postgres(),
         declared("integer", false, std::nullopt, ValueKind::Integer),
         {.typeName = "int4", .length = 32, .precision = 32, .nullable = false}, true},
        {"another type with a matching default is rewritten", postgres(),
         declared("boolean", true, "true", ValueKind::Boolean),
         {.typeName = "int2", .length = 16, .nullable = false, .defaultValue = "1"}, true},
        {"a default the declaration lacks", postgres(),
         declared("varchar(20)", false, std::nullopt, ValueKind::Text, 20),
         {.typeName = "varchar", .length = 20, .nullable = true, .defaultValue = "x"}, true},
        {"a declared default the database lacks", sqlite(),
         declared("integer", true, "0", ValueKind::Integer), {.typeName = "integer", .nullable = false}, true},
        {"sqlite numeric boolean", sqlite(), declared("numeric", true, "true", ValueKind::Boolean),
         {.typeName = "numeric", .nullable = false, .defaultValue = "true", .unique = false, .primaryKey = false},
         false},
        {"sqlite declares strings as text whatever their size", sqlite(),
         declared("text", true, std::nullopt, ValueKind::Text, 50),
         {.typeName = "text", .nullable = false, .unique = false, .primaryKey = false}, false},
        {"sqlite varchar(50) is no text", sqlite(), declared("text", true, std::nullopt, ValueKind::Text, 50),
         {.typeName = "varchar", .length = 50, .nullable = false}, true},
        {"sqlite key", sqlite(), key(declared("integer PRIMARY KEY AUTOINCREMENT", false, {}, ValueKind::Integer)),
         {.typeName = "integer", .nullable = true, .primaryKey = true}, false},
        {"a key keeps a type of another name", sqlite(),
         key(declared("integer PRIMARY KEY AUTOINCREMENT", false, {}, ValueKind::Integer)),
         {.typeName = "int", .nullable = false, .defaultValue = "1", .primaryKey = true}, false},
        {"an unreported type decides nothing by itself", sqlite(),
         declared("datetime", false, std::nullopt, ValueKind::Time), {.name = "c"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(reconcile::columnDiffers(c.column, c.info, c.aliases), c.differs);
    }
}

TEST(ColumnCompare, LengthsInTheDefinitionCountOnlyWhenReported) {
    // A declared size of 0 with a length in the type: the one number of the definition decides.
    ColumnSpec column = declared("char(8)", false, std::nullopt, ValueKind::Text);
    EXPECT_TRUE(reconcile::columnDiffers(column, {.typeName = "char", .length = 4, .nullable = true}, postgres()));
    EXPECT_FALSE(reconcile::columnDiffers(column, {.typeName = "char", .nullable = true}, postgres()));
    EXPECT_FALSE(reconcile::columnDiffers(column, {.typeName = "char", .length = 8, .nullable = true}, postgres()));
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
        EXPECT_EQ(reconcile::defaultDiffers(c.kind, c.reported, c.declared), c.differs);
    }
    for (const char* t : {"1", "t", "T", "TRUE", "true", "True"}) EXPECT_TRUE(reconcile::truthValue(t)) << t;
    for (const char* f : {"0", "f", "false", "yes", "tRUE", ""}) EXPECT_FALSE(reconcile::truthValue(f)) << f;
}

}  // namespace
