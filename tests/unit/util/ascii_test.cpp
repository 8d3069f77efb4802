/*
 * Checks the character classes and the small text helpers against plain ASCII rules, with bytes
 * above 0x7f belonging to no class and never being folded or trimmed.
 */
#include "util/ascii.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// Every byte value, so that a class can never take in a byte of another class or above 0x7f.
TEST(Ascii, ClassesHoldExactlyTheirBytes) {
    const std::string digits = "0123456789";
    const std::string upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const std::string lower = "abcdefghijklmnopqrstuvwxyz";
    const std::string space = " \t\n\v\f\r";
    // The counter is an int because a char could not reach 256 and the loop would not end.
    for (int b = 0; b < 256; ++b) {
        // Where char is signed, bytes from 0x80 up turn negative here, so the classifiers are
        // tested with negative values as well.
        const char c = static_cast<char>(b);
        SCOPED_TRACE(b);
        const bool digit = digits.find(c) != std::string::npos;
        const bool up = upper.find(c) != std::string::npos;
        const bool low = lower.find(c) != std::string::npos;
        EXPECT_EQ(util::isDigit(c), digit);
        EXPECT_EQ(util::isUpper(c), up);
        EXPECT_EQ(util::isLower(c), low);
        EXPECT_EQ(util::isAlpha(c), up || low);
        EXPECT_EQ(util::isAlnum(c), up || low || digit);
        EXPECT_EQ(util::isSpace(c), space.find(c) != std::string::npos);
    }
}

struct TextCase {
    std::string_view in;
    bool allDigits;
    std::string_view trimmed;
};

TEST(Ascii, ReadsWholeTexts) {
    // Empty text counts as all digits, so a caller that needs a number has to check for emptiness
    // itself. Trimming works on both ends and leaves inner spaces alone.
    const TextCase cases[] = {
        {"", true, ""},
        {"0123", true, "0123"},
        {"12a", false, "12a"},
        {"-1", false, "-1"},
        {" 7 ", false, "7"},
        {"\t\r\n a b \v\f", false, "a b"},
        {"   ", false, ""},
        {"\xc2\xa0x\xc2\xa0", false, "\xc2\xa0x\xc2\xa0"},  // a no-break space is no ASCII space
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(util::allDigits(c.in), c.allDigits);
        EXPECT_EQ(util::trimSpace(c.in), c.trimmed);
    }
}

TEST(Ascii, StartsWithNoCase) {
    // The text comes first and the prefix second. An empty prefix matches, and a text shorter than
    // the prefix does not.
    EXPECT_TRUE(util::startsWithNoCase("create TABLE t", "CREATE TABLE"));
    EXPECT_TRUE(util::startsWithNoCase("abc", ""));
    EXPECT_TRUE(util::startsWithNoCase("ABC", "abc"));
    EXPECT_FALSE(util::startsWithNoCase("CREATE", "CREATE TABLE"));
    EXPECT_FALSE(util::startsWithNoCase("CREATE_TABLE", "CREATE TABLE"));
    EXPECT_FALSE(util::startsWithNoCase("\xe9tat", "\xc9TAT"));  // only ASCII letters fold
}

}  // namespace
