/*
 * Runs parseInteger over texts it must read and texts it must refuse, with the full 64-bit range
 * or a port-sized one as bounds. Refusals fall into two kinds, invalid syntax and value out of
 * range, and the exact message is compared, including the quoted input.
 */
#include "util/parse_int.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace {

using util::Sign;
constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
constexpr auto kMax = std::numeric_limits<std::int64_t>::max();

TEST(ParseInt, ReadsDecimalIntegers) {
    struct Case {
        std::string_view in;
        std::int64_t out;
    };
    const Case cases[] = {
        {"0", 0},   {"42", 42}, {"+7", 7}, {"-13", -13}, {"007", 7},
        {"9223372036854775807", kMax}, {"-9223372036854775808", kMin},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        // No sign argument is given, so the rows +7 and -13 also pin that the default lets a sign
        // through.
        auto n = util::parseInteger(c.in, kMin, kMax);
        ASSERT_TRUE(n) << n.error().text();
        EXPECT_EQ(*n, c.out);
    }
}

TEST(ParseInt, RefusesOtherTexts) {
    struct Case {
        std::string_view in;
        std::int64_t min, max;
        Sign sign;
        std::string_view error;
    };
    // The two 19-digit rows lie one past kMax and one below kMin, so the overflow must be noticed
    // while reading. With Sign::Refused, +5 is a syntax error although 5 is within 0 to 65535;
    // with Sign::Allowed, -1 is read first and then fails the range.
    const Case cases[] = {
        {"", kMin, kMax, Sign::Allowed, R"(parsing "": invalid syntax)"},
        {"-", kMin, kMax, Sign::Allowed, R"(parsing "-": invalid syntax)"},
        {"1.5", kMin, kMax, Sign::Allowed, R"(parsing "1.5": invalid syntax)"},
        {" 1", kMin, kMax, Sign::Allowed, R"(parsing " 1": invalid syntax)"},
        {"1_000", kMin, kMax, Sign::Allowed, R"(parsing "1_000": invalid syntax)"},
        {"+5", 0, 65535, Sign::Refused, R"(parsing "+5": invalid syntax)"},
        {"9223372036854775808", kMin, kMax, Sign::Allowed, R"(parsing "9223372036854775808": value out of range)"},
        {"-9223372036854775809", kMin, kMax, Sign::Allowed, R"(parsing "-9223372036854775809": value out of range)"},
        {"99999999999999999999999", kMin, kMax, Sign::Allowed,
         R"(parsing "99999999999999999999999": value out of range)"},
        {"65536", 0, 65535, Sign::Refused, R"(parsing "65536": value out of range)"},
        {"-1", 0, 65535, Sign::Allowed, R"(parsing "-1": value out of range)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        auto n = util::parseInteger(c.in, c.min, c.max, c.sign);
        ASSERT_FALSE(n);
        EXPECT_EQ(n.error().text(), c.error);
    }
}

}  // namespace
