#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "util/text_quote.hpp"

/// The texts of the value parsers and the JSON codec.
namespace util::messages {

inline std::string cat(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (auto p : parts) out += p;
    return out;
}

inline std::string invalidEscape(std::string_view escape) { return "invalid URL escape " + quoteText(escape); }
inline std::string intSyntax(std::string_view text) { return cat({"parsing ", quoteText(text), ": invalid syntax"}); }
inline std::string intRange(std::string_view text) { return cat({"parsing ", quoteText(text), ": value out of range"}); }
inline std::string unknownTimeZone(std::string_view name) { return cat({"unknown time zone ", name}); }

/// A number JSON cannot hold; `value` is "NaN", "+Inf" or "-Inf".
inline std::string jsonUnsupportedValue(std::string_view value) { return cat({"json: unsupported value: ", value}); }
/// Well-formed JSON of another shape than the target: "json: cannot decode array into a map".
inline std::string jsonWrongShape(std::string_view found, std::string_view target) {
    return cat({"json: cannot decode ", found, " into ", target});
}
/// JSON text nested deeper than the reader follows.
inline std::string jsonTooDeep(int limit) { return "json: exceeded max depth of " + std::to_string(limit); }

}  // namespace util::messages
