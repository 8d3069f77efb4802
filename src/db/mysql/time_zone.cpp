/*
 * Returns a function that converts date-times to one zone without changing their instant. "Local"
 * asks for the local time at each call, while other zones are loaded once and kept by the
 * function.
 */
#include "db/mysql/time_zone.hpp"

#include "db/civil_time.hpp"
#include "db/time_zone.hpp"

namespace db::mysql {

std::function<DateTime(const DateTime&)> zoneConverter(std::string_view loc) {
    if (loc == "Local") {
        return [](const DateTime& t) {
            DateTime local = localDateTime(std::chrono::system_clock::time_point(t.instant));
            local.instant = t.instant;
            return local;
        };
    }
    auto zone = loadTimeZone(loc);
    return [zone](const DateTime& t) {
        DateTime out = t;
        // A zone that could not be loaded gives offset 0, the same as UTC.
        out.offset = zone ? zone->offsetAt(t.instant) : std::chrono::seconds{0};
        return out;
    };
}

}  // namespace db::mysql
