#pragma once

#include <string_view>

#include "util/error.hpp"

namespace util {

/// Checks a zone name a connection string gives: "", "UTC" and "Local" always do; any other
/// name must load from the system's zone database, else "unknown time zone NAME".
[[nodiscard]] Result<void> checkZoneName(std::string_view name);

}  // namespace util
