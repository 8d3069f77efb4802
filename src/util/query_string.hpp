#pragma once

#include <string_view>
#include <vector>

namespace util {

/// One name=value piece of a query string, still encoded.
struct QueryPair {
    std::string_view name, value;
    bool hasEquals;  // "name" alone has none, and an empty value
};

/// Splits "a=1&b&c=3" at each "&", leaving out empty pieces.
std::vector<QueryPair> splitQuery(std::string_view query);

}  // namespace util
