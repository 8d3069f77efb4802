#pragma once

#include <string_view>

#include "db/error.hpp"
#include "schema/json_value.hpp"

namespace schema {

/// Reads standard JSON text; every number comes back as a double. Malformed text and nesting deeper
/// than kMaxJsonDepth fail with the reader's message.
[[nodiscard]] db::Result<JsonValue> decodeJson(std::string_view text);

inline constexpr int kMaxJsonDepth = 10000;

/// "null", "boolean", "number", "string", "array" or "object": how errors name a value's shape.
std::string_view jsonShapeName(const JsonValue& value);

}  // namespace schema
