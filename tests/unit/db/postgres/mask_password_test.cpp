#include "db/postgres/mask_password.hpp"

#include <gtest/gtest.h>

namespace {

TEST(PostgresMaskPassword, HidesEveryPassword) {
    struct Case {
        std::string_view in, out;
    };
    const Case cases[] = {
        {"postgres://user:secret@host/db", "postgres://user:xxxxx@host/db"},
        {"postgresql://user:sec:ret@host:5432/db", "postgresql://user:xxxxx@host:5432/db"},
        {"postgres://user:p@ss@host/db", "postgres://user:xxxxx@host/db"},
        {"postgres://user:pa%zzss@host/db", "postgres://user:xxxxx@host/db"},
        {"postgres://user:@host/db", "postgres://user:xxxxx@host/db"},
        {"postgres://user@host/db", "postgres://user@host/db"},
        {"postgres://h/db?user=u&password=secret&sslmode=disable", "postgres://h/db?user=u&password=xxxxx&sslmode=disable"},
        {"postgres://u:a@h/db?password=b", "postgres://u:xxxxx@h/db?password=xxxxx"},
        {"Postgres://user:sec:ret@host/db", "Postgres://user:xxxxx@host/db"},
        // The password as the operator meant it: up to the last "@" that a host list follows.
        {"postgres://admin:Sec/ret42@127.0.0.1/db", "postgres://admin:xxxxx@127.0.0.1/db"},
        {"postgres://u:Sec@ret42@127.0.0.1/db", "postgres://u:xxxxx@127.0.0.1/db"},
        {"postgres://u:a/b?c#d e'f\\g=h%i:j@127.0.0.1:5432,[::1]/db?sslmode=x", "postgres://u:xxxxx@127.0.0.1:5432,[::1]/db?sslmode=x"},
        {"postgres://u:pw@h st/db", "postgres://u:xxxxx@h st/db"},
        // Every spelling of the key, up to the next name=value pair.
        {"postgres://host/db?pass%77ord=supersecret&sslmode=invalid", "postgres://host/db?pass%77ord=xxxxx&sslmode=invalid"},
        {"postgres://host/db?%70assword=supersecret&zzz", "postgres://host/db?%70assword=xxxxx"},
        {"postgres://host/db?sslpass%77ord=supersecret&zzz", "postgres://host/db?sslpass%77ord=xxxxx"},
        {"postgres://host/db?PassWord=a=b&c&d=e", "postgres://host/db?PassWord=xxxxx&d=e"},
        // An "@" in a query value belongs to the value.
        {"postgres://host:5432/db?application_name=me@example.com&password=x&sslmode=invalid",
         "postgres://host:5432/db?application_name=me@example.com&password=xxxxx&sslmode=invalid"},
        {"postgres://host/db?options=-cfoo@bar&password=x&sslmode=invalid",
         "postgres://host/db?options=-cfoo@bar&password=xxxxx&sslmode=invalid"},
        {"postgres://u:p@h/db?application_name=a@b", "postgres://u:xxxxx@h/db?application_name=a@b"},
        {"postgres://[::1]:1,h/db?application_name=a@b", "postgres://[::1]:1,h/db?application_name=a@b"},
        // Unless the host and port read before the query make no sense: then the "?" was the password's.
        {"postgres://u:a?b=c@127.0.0.1/db", "postgres://u:xxxxx@127.0.0.1/db"},
        {"host=h password=secret user=u", "host=h password=xxxxx user=u"},
        {"host=h password='sec ret' user=u", "host=h password=xxxxx user=u"},
        {R"(host=h password='it\'s secret' user=u)", "host=h password=xxxxx user=u"},
        {"host=h password='never closed user=u", "host=h password=xxxxx"},
        {"host=h password = secret port=1", "host=h password=xxxxx port=1"},
        {R"(password=a\ b port=1)", "password=xxxxx port=1"},
        {"host=h sslpassword=keypass", "host=h sslpassword=xxxxx"},
        {"host=h password=", "host=h password=xxxxx"},
        // Unquoted, the words up to the next keyword=value are the rest of the password.
        {"password=hun ter2", "password=xxxxx"},
        {"password=hun ter2 more port=1", "password=xxxxx port=1"},
        {"password='hun' ter2", "password=xxxxx ter2"},
        {"password='a b'c d host=h", "password=xxxxx d host=h"},
        {"PASSWORD=x SslPassword=y host=h", "PASSWORD=xxxxx SslPassword=xxxxx host=h"},
        {"password", "password"},
        {"user:secret@host", "user:xxxxxx@host"},
        {"a:b:c@d", "a:b:xxxxxx@d"},
        {"host=h", "host=h"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(db::postgres::maskPassword(c.in), c.out);
    }
}

TEST(PostgresMaskPassword, TellsWhetherTheReaderTakesTheUserinfoMeant) {
    struct Case {
        std::string_view uri;
        bool asMeant;
    };
    const Case cases[] = {
        {"postgres://u:p@h/db", true},
        {"postgres://u:p%40s%2F@h/db", true},
        {"postgres://u:p?s#s@h/db", true},
        {"postgres://h:5432/db?application_name=me@example.com", true},
        {"postgres://h/my@db", true},  // no password to misread
        {"postgres://admin:Sec/ret42@127.0.0.1/db", false},
        {"postgres://admin:12/ret42@127.0.0.1/db", false},
        {"postgres://u:Sec@ret42@127.0.0.1/db", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        EXPECT_EQ(db::postgres::readsUserinfoAsMeant(c.uri), c.asMeant);
    }
}

}  // namespace
