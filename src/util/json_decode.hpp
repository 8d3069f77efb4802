#pragma once

#include <string_view>

#include "util/error.hpp"
#include "util/json_value.hpp"

namespace util {

/// Lists and maps nested deeper than this are refused: converting them would recurse that deep.
inline constexpr int kMaxJsonDepth = 512;

/// Reads standard JSON text; every number comes back as a double. Malformed text and nesting deeper
/// than kMaxJsonDepth fail with the reader's message.
[[nodiscard]] Result<JsonValue> decodeJson(std::string_view text);

/// "null", "boolean", "number", "string", "array" or "object": how errors name a value's shape.
std::string_view jsonShapeName(const JsonValue& value);

}  // namespace util
