/*
 * Checks the reading and writing of time spans such as 1h30m, and the deadlines made from them.
 * Spans are signed 64-bit counts of nanoseconds, so much of the work lies at the limits, where a
 * careless sum would wrap. The formatting test feeds its output back to the parser, and the
 * deadline test builds its spans from both, so a fault in parsing can show up in all of them.
 */
#include "util/duration.hpp"
#include "db/deadline.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using std::chrono::nanoseconds;
// As a span this is 2562047h47m16.854775807s. The lowest value is one nanosecond larger in size,
// so it has no positive counterpart.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

struct ParseCase {
    std::string_view in;
    std::int64_t ns;
};

TEST(ParseDuration, ReadsSpans) {
    // Digits finer than a nanosecond are cut and not rounded: 1.9999999999s gives 1'999'999'999. A
    // unit may repeat, so 1.5s1.5s gives three seconds, and microseconds are read with u, the
    // micro sign or the Greek letter mu.
    const ParseCase cases[] = {
        {"0", 0},
        {"+0", 0},
        {"-0", 0},
        {"0s", 0},
        {"10m", 600'000'000'000},
        {"90s", 90'000'000'000},
        {"1.5h", 5'400'000'000'000},
        {"2h30m", 9'000'000'000'000},
        {"-1.5h", -5'400'000'000'000},
        {"+5s", 5'000'000'000},
        {"0.1s", 100'000'000},
        {".5s", 500'000'000},
        {"1.s", 1'000'000'000},
        {"100ns", 100},
        {"3us", 3'000},
        {"3\u00b5s", 3'000},
        {"3\u03bcs", 3'000},
        {"4ms", 4'000'000},
        {"1h1m1s1ms1us1ns", 3'661'001'001'001},
        {"1.0000000001s", 1'000'000'000},
        {"1.9999999999s", 1'999'999'999},
        {"0.333333333333333333333h", 1'199'999'999'999},
        {"1.5s1.5s", 3'000'000'000},
        {"9223372036854775807ns", kMax},
        {"2562047h47m16.854775807s", kMax},
        {"-9223372036854775808ns", kMin},
        {"-2562047h47m16.854775808s", kMin},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        auto span = util::parseDuration(c.in);
        ASSERT_TRUE(span.has_value()) << span.error().text();
        EXPECT_EQ(span->count(), c.ns);
    }
}

struct RejectCase {
    std::string_view in, error;
};

TEST(ParseDuration, RejectsMalformedAndOverflowingSpans) {
    // A lone 0 may go without a unit, but 00 may not. A unit runs up to the next digit or dot, so
    // 1h-1m reports the unit h-. The last case adds 2^63 twice, which wraps to 0 in 64 bits, so
    // overflow has to be caught before the sum is trusted.
    const RejectCase cases[] = {
        {"", "invalid duration"},
        {"+", "invalid duration"},
        {"-", "invalid duration"},
        {"600", "missing unit in duration"},
        {"00", "missing unit in duration"},
        {"1.5", "missing unit in duration"},
        {"1h30", "missing unit in duration"},
        {"s", "invalid duration"},
        {".s", "invalid duration"},
        {"--1s", "invalid duration"},
        {" 1s", "invalid duration"},
        {"1x", R"(unknown unit "x" in duration)"},
        {"1 h", R"(unknown unit " h" in duration)"},
        {"1h-1m", R"(unknown unit "h-" in duration)"},
        {"1e3s", R"(unknown unit "e" in duration)"},
        {"1S", R"(unknown unit "S" in duration)"},
        {"9223372036854775808ns", "invalid duration"},
        {"2562047h47m16.854775808s", "invalid duration"},
        {"-2562047h47m16.854775809s", "invalid duration"},
        {"2562048h", "invalid duration"},
        {"9223372036854775807ns1ns", "invalid duration"},
        {"99999999999999999999ns", "invalid duration"},
        {"9223372036854775808ns9223372036854775808ns", "invalid duration"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        auto span = util::parseDuration(c.in);
        ASSERT_FALSE(span.has_value()) << span->count();
        EXPECT_EQ(span.error().text(), c.error);
    }
}

struct FormatCase {
    std::int64_t ns;
    std::string_view out;
};

TEST(FormatDuration, WritesHoursMinutesSeconds) {
    // Below one second a single unit with a fraction is used, so 1'500 gives 1.5 microseconds.
    // From one minute up the smaller units are written even when zero: 600 seconds give 10m0s.
    const FormatCase cases[] = {
        {0, "0s"},
        {1, "1ns"},
        {999, "999ns"},
        {1'000, "1\u00b5s"},
        {1'500, "1.5\u00b5s"},
        {100'000'000, "100ms"},
        {1'234'567, "1.234567ms"},
        {1'500'000'000, "1.5s"},
        {59'999'999'999, "59.999999999s"},
        {600'000'000'000, "10m0s"},
        {3'600'000'000'000, "1h0m0s"},
        {5'400'000'000'000, "1h30m0s"},
        {3'600'000'000'001, "1h0m0.000000001s"},
        {-123'000'000'000, "-2m3s"},
        {-1, "-1ns"},
        {kMax, "2562047h47m16.854775807s"},
        {kMin, "-2562047h47m16.854775808s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        EXPECT_EQ(util::formatDuration(nanoseconds{c.ns}), c.out);
        // Parsing the text must give the same count back, including at both limits, so formatting
        // loses nothing.
        auto back = util::parseDuration(c.out);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->count(), c.ns);
    }
}

// The flag accepts every span up to the largest count of nanoseconds; each must give a run time-out
// that lies ahead (or none at all), never one that wrapped into the past.
TEST(Deadline, EveryAcceptedPositiveSpanLiesAheadOrIsNone) {
    std::vector<std::string> texts{"9223372036854775807ns", "2562047h47m16.854775807s", "2562047h", "1000000h",
                                   "9223372036854775806ns", "1ns", "1s", "10m", "1.5h"};
    // These are the powers of two from 1 to 2^62, as 2^63 would not fit. The next loop adds the
    // values just below them, from 2^62 - 1 down to 1.
    for (int bit = 0; bit < 63; ++bit) texts.push_back(util::formatDuration(nanoseconds{std::int64_t{1} << bit}));
    for (int bit = 1; bit < 63; ++bit) texts.push_back(util::formatDuration(nanoseconds{kMax >> bit}));
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        auto span = util::parseDuration(text);
        ASSERT_TRUE(span.has_value()) << span.error().text();
        ASSERT_GT(span->count(), 0);
        const db::Deadline deadline = db::Deadline::after(*span);
        const auto left = deadline.remaining();
        if (!left) continue;  // too far off to be a deadline at all
        // Time passes between making and reading the deadline, so what is left can be less than
        // the span but not more. A span as short as 1ns may have run out already, which is why the
        // stricter checks are kept for an hour and more.
        EXPECT_LE(*left, *span);
        // Half an hour cannot pass between making the deadline and reading it.
        if (*span >= std::chrono::hours(1)) {
            EXPECT_FALSE(deadline.expired());
            EXPECT_GT(*left, *span / 2);
        }
    }
}

TEST(Deadline, ZeroAndNegativeSpansHaveExpired) {
    // The lowest value is here because adding it to the current time could wrap into the future.
    for (std::int64_t ns : {std::int64_t{0}, std::int64_t{-1}, kMin}) {
        SCOPED_TRACE(ns);
        const db::Deadline deadline = db::Deadline::after(nanoseconds{ns});
        EXPECT_TRUE(deadline.expired());
        // What is left stops at zero and does not turn negative, however long ago the deadline
        // was.
        EXPECT_EQ(deadline.remaining(), nanoseconds{0});
    }
    // A deadline made without a span means no limit: it has not expired and has no remaining time
    // to report.
    EXPECT_FALSE(db::Deadline{}.expired());
    EXPECT_EQ(db::Deadline{}.remaining(), std::nullopt);
}

}  // namespace
