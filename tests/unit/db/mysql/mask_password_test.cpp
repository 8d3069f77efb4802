#include "db/mysql/mask_password.hpp"

#include <gtest/gtest.h>

namespace {

using db::mysql::findAddress;
using db::mysql::maskPassword;

TEST(MysqlMaskPassword, MasksUpToTheAtInFrontOfTheAddress) {
    struct Case {
        std::string_view dsn, masked;
        bool named;
    };
    const Case cases[] = {
        {"app:Pa@Secr3t/Stuff@tcp(127.0.0.1:3306)", "app:xxxxx@tcp(127.0.0.1:3306)", true},
        {"app:p(a?b=c/d@unix(/run/my.sock)/app", "app:xxxxx@unix(/run/my.sock)/app", true},
        {"app:a@tcp(b)@tcp6([::1]:3306)/db", "app:xxxxx@tcp6([::1]:3306)/db", true},
        {"app:Pa@Se/cr@127.0.0.1:3306", "app:xxxxx@127.0.0.1:3306", false},
        {"app:Pa@Se/cr@/db", "app:xxxxx@/db", false},
        // A user without a password has nothing to mask.
        {"app@tcp(db)/app", "app@tcp(db)/app", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dsn);
        const auto mark = findAddress(c.dsn);
        ASSERT_TRUE(mark);
        EXPECT_EQ(mark->named, c.named);
        EXPECT_EQ(maskPassword(c.dsn, mark->at), c.masked);
    }
}

TEST(MysqlMaskPassword, FindsNoAddressWithoutAnAtInFrontOfOne) {
    for (std::string_view dsn : {"", "/db", "tcp(db)/app", "app:secret/db", "u:p@protocol(address)/db", "u:p@h?x"}) {
        SCOPED_TRACE(dsn);
        EXPECT_FALSE(findAddress(dsn));
    }
}

}  // namespace
