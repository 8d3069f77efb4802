/*
 * Converts between instants and readable local date-times. The formatters go through toCivil,
 * which applies the offset stored in the value, while localDateTime takes that offset from the
 * machine's zone.
 */
#include "util/civil_time.hpp"

#include <cstdio>
#include <ctime>

namespace util {

CivilTime toCivil(const DateTime& t) {
    using namespace std::chrono;
    auto local = t.instant + t.offset;
    // floor rounds down even before 1970, which keeps the rest non-negative: one second before the
    // epoch is 1969-12-31 23:59:59.
    auto day = floor<days>(local);
    year_month_day ymd{day};
    auto rest = local - day;
    auto h = duration_cast<hours>(rest);
    auto m = duration_cast<minutes>(rest - h);
    auto s = duration_cast<seconds>(rest - h - m);
    auto us = duration_cast<microseconds>(rest - h - m - s);
    return CivilTime{int(ymd.year()), int(unsigned(ymd.month())), int(unsigned(ymd.day())), int(h.count()),
                     int(m.count()), int(s.count()), int(us.count())};
}

std::string formatDateTime(const DateTime& t, int digits) {
    CivilTime c = toCivil(t);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", c.year, c.month, c.day, c.hour, c.minute,
                  c.second);
    std::string out = buf;
    if (digits > 0) {
        char frac[8];
        std::snprintf(frac, sizeof frac, "%06d", c.microsecond);
        // Cuts rather than rounds, at six places at most: 129900 microseconds with two digits give
        // ".12", and 0 gives no fraction at all.
        std::string f(frac, static_cast<std::size_t>(digits > 6 ? 6 : digits));
        while (!f.empty() && f.back() == '0') f.pop_back();
        if (!f.empty()) out += "." + f;
    }
    return out;
}

std::string formatOffset(std::chrono::seconds offset) {
    long total = static_cast<long>(offset.count());
    char sign = total < 0 ? '-' : '+';
    // Dividing the magnitude keeps the sign out of both fields: -19800 seconds become "-05:30".
    // Leftover seconds are dropped.
    if (total < 0) total = -total;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%c%02ld:%02ld", sign, (total / 3600) % 100, (total / 60) % 60);
    return buf;
}

std::string formatDateTimeWithOffset(const DateTime& t) { return formatDateTime(t, 6) + formatOffset(t.offset); }

DateTime localDateTime(std::chrono::system_clock::time_point tp) {
    auto instant = std::chrono::time_point_cast<std::chrono::microseconds>(tp);
    std::time_t secs = std::chrono::system_clock::to_time_t(tp);
    std::tm local{};
    localtime_r(&secs, &local);
    // tm_gmtoff is the offset in force at that instant, daylight saving included.
    return DateTime{instant, std::chrono::seconds{local.tm_gmtoff}, false};
}

}  // namespace util
