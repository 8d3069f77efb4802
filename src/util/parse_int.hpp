#pragma once

#include <cstdint>
#include <string_view>

#include "util/error.hpp"

namespace util {

enum class Sign { Allowed, Refused };

/// A decimal integer within [min, max]: digits only, after an optional "+" or "-" when allowed.
/// Fails with `parsing "x": invalid syntax` or `parsing "x": value out of range`.
[[nodiscard]] Result<std::int64_t> parseInteger(std::string_view text, std::int64_t min, std::int64_t max,
                                                Sign sign = Sign::Allowed);

}  // namespace util
