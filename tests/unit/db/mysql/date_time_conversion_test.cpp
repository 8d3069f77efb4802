#include "db/mysql/date_time_conversion.hpp"

#include <gtest/gtest.h>

#include "util/civil_time.hpp"

namespace {

using namespace std::chrono_literals;

TEST(MysqlTimeTruncate, RoundsDownFromTheFirstDayOfYearOne) {
    // 2026-01-03 10:11:12.345678 UTC
    const db::DateTime t{.instant = std::chrono::sys_days{std::chrono::year{2026} / 1 / 3} + 10h + 11min + 12s +
                                    345678us};
    struct Case {
        std::chrono::nanoseconds step;
        std::string_view shown;
    };
    const Case cases[] = {
        {0ns, "2026-01-03 10:11:12.345678"},
        {-1s, "2026-01-03 10:11:12.345678"},
        {1ms, "2026-01-03 10:11:12.345"},
        {1s, "2026-01-03 10:11:12"},
        {1h, "2026-01-03 10:00:00"},
        // Weeks count from 0001-01-01, a Monday, not from 1970-01-01, a Thursday.
        {std::chrono::days{7}, "2025-12-29 00:00:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step.count());
        EXPECT_EQ(util::formatDateTime(db::mysql::truncateTime(t, c.step), 6), c.shown);
    }
    db::DateTime zero{.zero = true};
    EXPECT_EQ(db::mysql::truncateTime(zero, 1h), zero);
}

TEST(MysqlTimeTruncate, TruncatesBeforeTheZoneConversion) {
    const db::DateTime t{.instant = std::chrono::sys_days{std::chrono::year{2026} / 7 / 1} + 10h + 59min};
    const auto send = db::mysql::sendConverter("America/New_York", 1h);
    EXPECT_EQ(util::formatDateTime(send(t), 0), "2026-07-01 06:00:00");
    EXPECT_EQ(util::formatDateTime(db::mysql::sendConverter("UTC", std::nullopt)(t), 0), "2026-07-01 10:59:00");
}

}  // namespace
