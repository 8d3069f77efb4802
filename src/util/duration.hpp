#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "util/error.hpp"

namespace util {

/// Reads a signed sequence of decimal numbers, each with an optional fraction and a unit
/// (ns, us, µs, μs, ms, s, m, h), as in "90s", "-1.5h", "2h30m"; a bare "0" is zero.
[[nodiscard]] Result<std::chrono::nanoseconds> parseDuration(std::string_view text);

/// Hours, minutes and seconds ("1h30m0s", "1.5s"); below one second the largest unit
/// that fits ("100ms", "1µs", "3ns"); zero is "0s".
std::string formatDuration(std::chrono::nanoseconds span);

}  // namespace util
