#pragma once

#include <string>

#include "util/error.hpp"
#include "util/json_value.hpp"

namespace util {

/// Compact JSON text: no white space, map keys in byte order, "<", ">" and "&" escaped as \u003c,
/// \u003e and \u0026, invalid UTF-8 written as \ufffd, numbers in their shortest round-trip form.
/// Fails on NaN and infinite numbers.
[[nodiscard]] Result<std::string> encodeJson(const JsonValue& value);

}  // namespace util
