/*
 * Checks percentDecode on well-formed escapes, with both treatments of a plus sign, and on broken
 * ones, whose error must quote the offending piece.
 */
#include "util/percent.hpp"

#include <gtest/gtest.h>

namespace {

using util::PlusSign;

TEST(Percent, DecodesEscapes) {
    struct Case {
        std::string_view in;
        PlusSign plus;
        std::string_view out;
    };
    // With PlusSign::Space a literal + becomes a space while %2B still yields +, so a+b%2B gives
    // "a b+". The %00 row needs an explicit length, since a string_view made from the bare literal
    // would end at the NUL and be empty.
    const Case cases[] = {
        {"", PlusSign::Keep, ""},
        {"plain", PlusSign::Keep, "plain"},
        {"a%2Fb%2fc", PlusSign::Keep, "a/b/c"},
        {"%E2%82%AC", PlusSign::Keep, "\xE2\x82\xAC"},
        {"a+b", PlusSign::Keep, "a+b"},
        {"a+b%2B", PlusSign::Space, "a b+"},
        {"%00", PlusSign::Keep, std::string_view("\0", 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        auto out = util::percentDecode(c.in, c.plus);
        ASSERT_TRUE(out) << out.error().text();
        EXPECT_EQ(*out, c.out);
    }
}

TEST(Percent, RefusesBrokenEscapes) {
    struct Case {
        std::string_view in, error;
    };
    // The message quotes at most three characters, starting at the first broken %: ab%4 reports
    // %4, and %zz%41 reports %zz alone. Bytes that are not UTF-8 appear as hex escapes.
    const Case cases[] = {
        {"%", R"(invalid URL escape "%")"},
        {"ab%4", R"(invalid URL escape "%4")"},
        {"%zz%41", R"(invalid URL escape "%zz")"},
        {"%4g", R"(invalid URL escape "%4g")"},
        {"%\xFF\xFE", R"(invalid URL escape "%\xff\xfe")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        auto out = util::percentDecode(c.in);
        ASSERT_FALSE(out);
        EXPECT_EQ(out.error().text(), c.error);
    }
}

}  // namespace
