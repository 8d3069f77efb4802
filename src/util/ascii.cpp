#include "util/ascii.hpp"

#include <algorithm>

#include "util/ascii_case.hpp"

namespace util {

bool allDigits(std::string_view text) { return std::ranges::all_of(text, isDigit); }

std::string_view trimSpace(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && asciiUpper(text.substr(0, prefix.size())) == asciiUpper(prefix);
}

}  // namespace util
