#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace util {

struct JsonValue;

using JsonList = std::vector<JsonValue>;
/// Members in ascending byte order of their keys, the order they are written in.
using JsonMap = std::map<std::string, JsonValue>;

/// A JSON document: null, boolean, number, string, list or map. Numbers are doubles.
struct JsonValue : std::variant<std::nullptr_t, bool, double, std::string, JsonList, JsonMap> {
    using variant::variant;
};

}  // namespace util
