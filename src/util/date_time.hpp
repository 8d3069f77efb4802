#pragma once

#include <chrono>

namespace util {

/// A point in time together with the zone offset it is expressed in.
struct DateTime {
    std::chrono::sys_time<std::chrono::microseconds> instant{};
    std::chrono::seconds offset{0};
    bool zero = false;  // the zero date-time of the access layer

    static DateTime now();  // wall clock, local zone
    bool operator==(const DateTime&) const = default;
};

}  // namespace util
