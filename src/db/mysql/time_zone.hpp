#pragma once

#include <functional>
#include <string_view>

#include "db/value.hpp"

namespace db::mysql {

/// Converts date-times to the zone a connection string's `loc` names ("UTC", "Local" or a zone name).
std::function<DateTime(const DateTime&)> zoneConverter(std::string_view loc);

}  // namespace db::mysql
