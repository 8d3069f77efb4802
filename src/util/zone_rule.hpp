#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace util {

/// A POSIX TZ rule ("CET-1CEST,M3.5.0,M10.5.0/3"): the offsets a zone keeps for ever after the
/// last transition its zone file lists, which lists them only up to 2037.
class ZoneRule {
public:
    /// A day of the year on which daylight-saving time starts or ends, and the local time of day
    /// of the change, in seconds (before midnight or days after it in some zones).
    struct Change {
        enum class Form { Julian, ZeroBased, MonthWeekDay } form = Form::MonthWeekDay;
        int day = 0;  // Julian: 1-365 without 29 February; ZeroBased: 0-365; MonthWeekDay: 0 (Sunday)-6
        int month = 0, week = 0;  // MonthWeekDay only; week 5 is the last
        std::int32_t time = 7200;
    };

    /// Nothing when the text is no rule this reader knows; daylight-saving time needs its rule.
    static std::optional<ZoneRule> parse(std::string_view text);

    /// The offset from UTC at `unixSeconds`; daylight-saving changes are placed in the UTC year.
    std::chrono::seconds offsetAt(std::int64_t unixSeconds) const;

private:
    std::int32_t standard_ = 0;  // east of Greenwich positive
    std::optional<std::int32_t> daylight_;
    Change start_, end_;
};

}  // namespace util
