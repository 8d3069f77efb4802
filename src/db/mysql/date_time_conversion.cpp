/*
 * Builds the functions that put a date-time into a connection's zone. A zone change alters how the
 * instant is shown and leaves the instant alone; only truncation moves it. sendConverter joins the
 * two, truncating the instant first and handing the result to the zone function.
 */
#include "db/mysql/date_time_conversion.hpp"

#include "util/civil_time.hpp"
#include "util/time_zone.hpp"

namespace db::mysql {

std::function<DateTime(const DateTime&)> zoneConverter(std::string_view loc) {
    if (loc == "Local") {
        return [](const DateTime& t) {
            DateTime local = util::localDateTime(std::chrono::system_clock::time_point(t.instant));
            // Puts the exact instant back, so that only the other fields come from the conversion.
            local.instant = t.instant;
            return local;
        };
    }
    auto zone = util::loadTimeZone(loc);
    return [zone](const DateTime& t) {
        DateTime out = t;
        // A zone that did not load counts as offset zero.
        out.offset = zone ? zone->offsetAt(t.instant) : std::chrono::seconds{0};
        return out;
    };
}

DateTime truncateTime(const DateTime& t, std::chrono::nanoseconds step) {
    using namespace std::chrono;
    // A step below one microsecond becomes zero here and so changes nothing.
    const auto stepMicros = duration_cast<microseconds>(step);
    if (stepMicros <= microseconds::zero() || t.zero) return t;
    // Seconds from 0001-01-01 to 1970-01-01: steps that do not divide a day count from year 1 too.
    constexpr microseconds kYearOne = seconds{62135596800};
    const microseconds sinceYearOne = t.instant.time_since_epoch() + kYearOne;
    DateTime out = t;
    // With a step of one hour, 10:25 leaves a remainder of 25 minutes and becomes 10:00.
    out.instant -= sinceYearOne % stepMicros;
    return out;
}

std::function<DateTime(const DateTime&)> sendConverter(std::string_view loc,
                                                       std::optional<std::chrono::nanoseconds> truncate) {
    auto zone = zoneConverter(loc);
    if (!truncate) return zone;
    return [zone, step = *truncate](const DateTime& t) { return zone(truncateTime(t, step)); };
}

}  // namespace db::mysql
