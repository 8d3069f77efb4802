#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string_view>

#include "db/value.hpp"

namespace db::mysql {

/// Converts date-times to the zone a connection string's `loc` names ("UTC", "Local" or a zone name).
std::function<DateTime(const DateTime&)> zoneConverter(std::string_view loc);

/// Rounds down to a multiple of `step` counted from the first day of year 1, as timeTruncate asks;
/// a step that is not positive changes nothing.
DateTime truncateTime(const DateTime& t, std::chrono::nanoseconds step);

/// What a date-time parameter becomes on its way to the server: truncated, then in the zone of `loc`.
std::function<DateTime(const DateTime&)> sendConverter(std::string_view loc,
                                                       std::optional<std::chrono::nanoseconds> truncate);

}  // namespace db::mysql
