#pragma once

#include <string_view>

#include "db/error.hpp"

namespace db {

/// Checks that a zone name can be loaded: "", "UTC" and "Local" always can; any other name must
/// be a zone file of the system's zone database. Fails with "unknown time zone NAME" or, for a
/// name that climbs out of the database ("..", a leading slash), "invalid location name".
[[nodiscard]] Result<void> checkTimeZone(std::string_view name);

}  // namespace db
