/*
 * Checks which connection option keys namesPassword recognises, one verdict per row.
 */
#include "util/password_key.hpp"

#include <gtest/gtest.h>

namespace {

TEST(PasswordKey, KnowsEverySpelling) {
    struct Case {
        std::string_view key;
        bool password;
    };
    // Case is ignored and escapes are decoded first: %77 is w, so pass%77ord matches. A broken
    // escape such as %zz does not match, nor do the near misses bypass and passwd.
    const Case cases[] = {
        {"password", true}, {"PassWord", true},  {"pass%77ord", true},  {"%70assword", true}, {"sslpassword", true},
        {"SSLPASS%57ORD", true}, {"_auth_pass", true}, {"db_PASS", true}, {"pass%zzword", false}, {"bypass", false}, {"passwd", false},
        {"allowNativePasswords", false}, {"user", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(util::namesPassword(c.key), c.password);
    }
}

}  // namespace
