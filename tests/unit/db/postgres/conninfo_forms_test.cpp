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
        {"postgresql://localhost/mydb", {{"host", "localhost"}, {"dbname", "mydb"}}},
        {"postgresql://user@localhost", {{"user", "user"}, {"host", "localhost"}}},
        {"postgresql://user:secret@localhost", {{"user", "user"}, {"password", "secret"}, {"host", "localhost"}}},
        {"postgresql://other@localhost/otherdb?connect_timeout=10&application_name=myapp",
         {{"user", "other"},
          {"host", "localhost"},
          {"dbname", "otherdb"},
          {"connect_timeout", "10"},
          {"application_name", "myapp"}}},
        {"postgresql://host1:123,host2:456/somedb?target_session_attrs=any&application_name=myapp",
         {{"host", "host1,host2"},
          {"port", "123,456"},
          {"dbname", "somedb"},
          {"target_session_attrs", "any"},
          {"application_name", "myapp"}}},
        {"postgresql:///mydb?host=localhost&port=5433", {{"dbname", "mydb"}, {"host", "localhost"}, {"port", "5433"}}},
        {"postgresql://[2001:db8::1234]/database", {{"host", "2001:db8::1234"}, {"dbname", "database"}}},
        {"postgresql://[::1]:5433/db", {{"host", "::1"}, {"port", "5433"}, {"dbname", "db"}}},
        {"postgresql://fe80::1/db", {{"host", "fe80"}, {"port", ":1"}, {"dbname", "db"}}},
        {"postgresql:///dbname?host=/var/lib/postgresql", {{"dbname", "dbname"}, {"host", "/var/lib/postgresql"}}},
        {"postgresql://%2Fvar%2Flib%2Fpostgresql/dbname", {{"host", "/var/lib/postgresql"}, {"dbname", "dbname"}}},
        {"postgresql://user@localhost:5433/mydb?options=-c%20synchronous_commit%3Doff",
         {{"user", "user"},
          {"host", "localhost"},
          {"port", "5433"},
          {"dbname", "mydb"},
          {"options", "-c synchronous_commit=off"}}},
        {"postgresql://localhost/mydb?user=other&password=secret",
         {{"host", "localhost"}, {"dbname", "mydb"}, {"user", "other"}, {"password", "secret"}}},
        {"postgres://app_user@db1:5433,db2/app?sslmode=disable&application_name=migrator",
         {{"user", "app_user"},
          {"host", "db1,db2"},
          {"port", "5433"},
          {"dbname", "app"},
          {"sslmode", "disable"},
          {"application_name", "migrator"}}},
        {"postgres://u%40x:p%3Aw@h/d%20b", {{"user", "u@x"}, {"password", "p:w"}, {"host", "h"}, {"dbname", "d b"}}},
        {"postgres://user:p@ss:w@host/db",
         {{"user", "user"}, {"password", "p"}, {"host", "ss"}, {"port", "w@host"}, {"dbname", "db"}}},
        {"postgres://u:a:b@h", {{"user", "u"}, {"password", "a:b"}, {"host", "h"}}},
        {"postgres://h?a=b@c", {{"user", "h?a=b"}, {"host", "c"}}},
        {"postgres://[a/b?c]:1,h/d", {{"host", "a/b?c,h"}, {"port", "1"}, {"dbname", "d"}}},
        {"postgres://:pw@h", {{"password", "pw"}, {"host", "h"}}},
        {"postgres://h:/db", {{"host", "h"}, {"dbname", "db"}}},
        {"postgres://:5433,/db", {{"host", ","}, {"port", "5433"}, {"dbname", "db"}}},
        {"postgres://,h", {{"host", ",h"}}},
        {"postgres://h//db", {{"host", "h"}, {"dbname", "/db"}}},
        {"postgres://h?dbname=x&dbname=y&a+b=c+d&", {{"host", "h"}, {"dbname", "y"}, {"a+b", "c+d"}}},
        {"postgres://h?ssl=true&requiressl=0", {{"host", "h"}, {"sslmode", "prefer"}}},
        {"postgres://h?requiressl=1&ssl=false", {{"host", "h"}, {"sslmode", "require"}, {"ssl", "false"}}},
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
        {"postgres://[]", "empty '[]' host"},
        {"postgresql://host?zzz", R"(query parameter without "=")"},
        {"postgresql://host?value1&value2", R"(query parameter without "=")"},
        {"postgresql://h?a=1&&b=2", R"(query parameter without "=")"},
        {"postgresql://h?&a=1", R"(query parameter without "=")"},
        {"postgresql://host?key=key=value", R"(query parameter with a second "=")"},
        {"postgresql://host?=value", "query parameter without a name"},
        {"postgresql://a%00b", "%00 in a value"},
        {"postgresql://h?options=%00", "%00 in a value"},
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
         {{"host", "localhost"}, {"port", "5432"}, {"dbname", "mydb"}, {"connect_timeout", "10"}}},
        {"host=/tmp dbname=app", {{"host", "/tmp"}, {"dbname", "app"}}},
        {R"(host=abc\)", {{"host", "abc"}}},
        {"requiressl=1 sslmode=verify-ca requiressl=0", {{"sslmode", "prefer"}}},
        {"options='-c geqo=off' user=app", {{"options", "-c geqo=off"}, {"user", "app"}}},
        {R"(password='it\'s a \\secret')", {{"password", R"(it's a \secret)"}}},
        {R"(path=a\ b\\c\'d)", {{"path", R"(a b\c'd)"}}},
        {"  host = h\t\n dbname =\tdb  ", {{"host", "h"}, {"dbname", "db"}}},
        {"a='x'b=c", {{"a", "x"}, {"b", "c"}}},
        {"empty='' next=1", {{"empty", ""}, {"next", "1"}}},
        {"last=", {{"last", ""}}},
        {"database=x dbname=y", {{"database", "x"}, {"dbname", "y"}}},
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
