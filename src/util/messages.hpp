#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "util/text_quote.hpp"

/// The texts of the value parsers.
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

}  // namespace util::messages
