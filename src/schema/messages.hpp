#pragma once

#include <string>
#include <string_view>

namespace schema::messages {

/// A number JSON cannot hold; `value` is "NaN", "+Inf" or "-Inf".
inline std::string jsonUnsupportedValue(std::string_view value) {
    return "json: unsupported value: " + std::string(value);
}

/// Well-formed JSON of another shape than the target: "json: cannot decode array into a map".
inline std::string jsonWrongShape(std::string_view found, std::string_view target) {
    return "json: cannot decode " + std::string(found) + " into " + std::string(target);
}

/// JSON text nested deeper than the reader follows.
inline std::string jsonTooDeep(int limit) {
    return "json: exceeded max depth of " + std::to_string(limit);
}

}  // namespace schema::messages
