#pragma once

#include <chrono>
#include <string>

#include "util/date_time.hpp"

namespace util {

/// A date-time broken down in its own zone.
struct CivilTime {
    int year, month, day, hour, minute, second, microsecond;
};

CivilTime toCivil(const DateTime& t);
/// "2006-01-02 15:04:05" followed by "." and the fraction with trailing zeros dropped, to `digits` places.
std::string formatDateTime(const DateTime& t, int digits);
/// The offset as "+01:00" or "-05:30".
std::string formatOffset(std::chrono::seconds offset);
/// To the microsecond, with its offset: "2006-01-02 15:04:05.123456+01:00", the form a database
/// reads back as the same instant.
std::string formatDateTimeWithOffset(const DateTime& t);
/// A date-time in the local zone of the machine.
DateTime localDateTime(std::chrono::system_clock::time_point tp);

}  // namespace util
