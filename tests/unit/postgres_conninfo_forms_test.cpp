#include "db/postgres/conninfo_forms.hpp"

#include <gtest/gtest.h>

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

struct FormCase {
    std::string_view in;
    Entries settings;
};

struct FormError {
    std::string_view in, error;
};

TEST(PostgresConninfoForms, TellsUrisFromKeywordLists) {
    EXPECT_TRUE(db::postgres::isUri("postgres://h"));
    EXPECT_TRUE(db::postgres::isUri("postgresql://"));
    EXPECT_FALSE(db::postgres::isUri("Postgres://h"));
    EXPECT_FALSE(db::postgres::isUri("postgresql:/h"));
    EXPECT_FALSE(db::postgres::isUri("host=h"));
}

TEST(PostgresConninfoForms, ReadsUris) {
    const FormCase cases[] = {
        {"postgresql://", {}},
        {"postgresql://localhost", {{"host", "localhost"}}},
        {"postgresql://localhost:5433", {{"host", "localhost"}, {"port", "5433"}}},
        {"postgresql://localhost/mydb", {{"host", "localhost"}, {"database", "mydb"}}},
        {"postgresql://user@localhost", {{"user", "user"}, {"host", "localhost"}}},
        {"postgresql://user:secret@localhost", {{"user", "user"}, {"password", "secret"}, {"host", "localhost"}}},
        {"postgresql://other@localhost/otherdb?connect_timeout=10&application_name=myapp",
         {{"user", "other"},
          {"host", "localhost"},
          {"database", "otherdb"},
          {"connect_timeout", "10"},
          {"application_name", "myapp"}}},
        {"postgresql://host1:123,host2:456/somedb?target_session_attrs=any&application_name=myapp",
         {{"host", "host1,host2"},
          {"port", "123,456"},
          {"database", "somedb"},
          {"target_session_attrs", "any"},
          {"application_name", "myapp"}}},
        {"postgresql:///mydb?host=localhost&port=5433", {{"database", "mydb"}, {"host", "localhost"}, {"port", "5433"}}},
        {"postgresql://[2001:db8::1234]/database", {{"host", "2001:db8::1234"}, {"database", "database"}}},
        {"postgresql://[::1]:5433/db", {{"host", "::1"}, {"port", "5433"}, {"database", "db"}}},
        {"postgresql://fe80::1/db", {{"host", "fe80::1"}, {"database", "db"}}},
        {"postgresql:///dbname?host=/var/lib/postgresql", {{"database", "dbname"}, {"host", "/var/lib/postgresql"}}},
        {"postgresql://%2Fvar%2Flib%2Fpostgresql/dbname", {{"host", "/var/lib/postgresql"}, {"database", "dbname"}}},
        {"postgresql://user@localhost:5433/mydb?options=-c%20synchronous_commit%3Doff",
         {{"user", "user"},
          {"host", "localhost"},
          {"port", "5433"},
          {"database", "mydb"},
          {"options", "-c synchronous_commit=off"}}},
        {"postgresql://localhost/mydb?user=other&password=secret",
         {{"host", "localhost"}, {"database", "mydb"}, {"user", "other"}, {"password", "secret"}}},
        {"postgres://app_user@db1:5433,db2/app?sslmode=disable&application_name=migrator",
         {{"user", "app_user"},
          {"host", "db1,db2"},
          {"port", "5433"},
          {"database", "app"},
          {"sslmode", "disable"},
          {"application_name", "migrator"}}},
        {"postgres://u%40x:p%3Aw@h/d%20b", {{"user", "u@x"}, {"password", "p:w"}, {"host", "h"}, {"database", "d b"}}},
        {"postgres://user:p@ss:w@host/db", {{"user", "user"}, {"password", "p@ss:w"}, {"host", "host"}, {"database", "db"}}},
        {"postgres://:pw@h", {{"password", "pw"}, {"host", "h"}}},
        {"postgres://h:/db", {{"host", "h"}, {"database", "db"}}},
        {"postgres://:5433,/db", {{"port", "5433"}, {"database", "db"}}},
        {"postgres://h//db", {{"host", "h"}, {"database", "db"}}},
        {"postgres://h?dbname=x&dbname=y&&flag&a+b=c+d", {{"host", "h"}, {"database", "y"}, {"flag", ""}, {"a+b", "c+d"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        auto s = db::postgres::parseUriSettings(c.in);
        ASSERT_TRUE(s) << s.error().text();
        EXPECT_EQ(s->entries(), c.settings);
    }
}

TEST(PostgresConninfoForms, RefusesBrokenUris) {
    const FormError cases[] = {
        {"postgresql://[::1/db", "missing ']' in host"},
        {"postgresql://[::1]x/db", R"(invalid port "x" after host)"},
        {"postgresql://h%zz/db", R"(invalid URL escape "%zz")"},
        {"postgresql://h/d%4", R"(invalid URL escape "%4")"},
        {"postgresql://h/db?application_name=%G1", R"(invalid URL escape "%G1")"},
        {"postgresql://u:se%zzcret@h", "invalid URL escape in password"},
        {"postgresql://h/db?password=se%zzcret", "invalid URL escape in password"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        auto s = db::postgres::parseUriSettings(c.in);
        ASSERT_FALSE(s);
        EXPECT_EQ(s.error().text(), c.error);
    }
}

TEST(PostgresConninfoForms, ReadsKeywordLists) {
    const FormCase cases[] = {
        {"", {}},
        {"host=localhost port=5432 dbname=mydb connect_timeout=10",
         {{"host", "localhost"}, {"port", "5432"}, {"database", "mydb"}, {"connect_timeout", "10"}}},
        {"host=/tmp dbname=app", {{"host", "/tmp"}, {"database", "app"}}},
        {"options='-c geqo=off' user=app", {{"options", "-c geqo=off"}, {"user", "app"}}},
        {R"(password='it\'s a \\secret')", {{"password", R"(it's a \secret)"}}},
        {R"(path=a\ b\\c\'d)", {{"path", R"(a b\c'd)"}}},
        {"  host = h\t\n dbname =\tdb  ", {{"host", "h"}, {"database", "db"}}},
        {"a='x'b=c", {{"a", "x"}, {"b", "c"}}},
        {"empty='' next=1", {{"empty", ""}, {"next", "1"}}},
        {"last=", {{"last", ""}}},
        {"database=x dbname=y", {{"database", "y"}}},
        {"TimeZone=Europe/Berlin search_path=app", {{"TimeZone", "Europe/Berlin"}, {"search_path", "app"}}},
        {"host= port=5433", {{"host", "port=5433"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        auto s = db::postgres::parseKeywordValueSettings(c.in);
        ASSERT_TRUE(s) << s.error().text();
        EXPECT_EQ(s->entries(), c.settings);
    }
}

TEST(PostgresConninfoForms, RefusesBrokenKeywordLists) {
    const FormError cases[] = {
        {"host", "invalid keyword/value"},
        {"host=a junk", "invalid keyword/value"},
        {"host=a junk port=1", "invalid keyword/value"},
        {"=x", "invalid keyword/value"},
        {"Postgres://user@host/db", "invalid keyword/value"},
        {"host='abc", "unterminated quoted string in connection info string"},
        {R"(host='abc\')", "unterminated quoted string in connection info string"},
        {R"(host=abc\)", "invalid backslash"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        auto s = db::postgres::parseKeywordValueSettings(c.in);
        ASSERT_FALSE(s);
        EXPECT_EQ(s.error().text(), c.error);
    }
}

TEST(PostgresConninfoForms, KeepsFirstPositionWhenSetAgain) {
    db::postgres::Settings s;
    s.set("a", "1");
    s.set("b", "2");
    db::postgres::Settings over;
    over.set("c", "3");
    over.set("a", "4");
    s.merge(over);
    EXPECT_EQ(s.entries(), (Entries{{"a", "4"}, {"b", "2"}, {"c", "3"}}));
    EXPECT_EQ(s.get("a"), "4");
    EXPECT_EQ(s.get("zz"), "");
    EXPECT_FALSE(s.has("zz"));
}

}  // namespace
