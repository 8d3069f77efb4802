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
        {"postgres://user:p/ss@host/db", "postgres://user:xxxxxx@host/db"},
        {"postgres://h/db?user=u&password=secret&sslmode=disable", "postgres://h/db?user=u&password=xxxxx&sslmode=disable"},
        {"postgres://u:a@h/db?password=b", "postgres://u:xxxxx@h/db?password=xxxxx"},
        {"Postgres://user:sec:ret@host/db", "Postgres://user:xxxxx@host/db"},
        {"host=h password=secret user=u", "host=h password=xxxxx user=u"},
        {"host=h password='sec ret' user=u", "host=h password=xxxxx user=u"},
        {R"(host=h password='it\'s secret' user=u)", "host=h password=xxxxx user=u"},
        {"host=h password='never closed user=u", "host=h password=xxxxx"},
        {"host=h password = secret port=1", "host=h password=xxxxx port=1"},
        {R"(password=a\ b port=1)", "password=xxxxx port=1"},
        {"host=h sslpassword=keypass", "host=h sslpassword=xxxxx"},
        {"host=h password=", "host=h password=xxxxx"},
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

}  // namespace
