/*
 * Checks, trims and changes the case of text byte by byte, without regard to locale. Bytes outside
 * ASCII pass through the case changes untouched, so UTF-8 text stays intact.
 */
#include "util/ascii.hpp"

#include <algorithm>

namespace util {

bool allDigits(std::string_view text) { return std::ranges::all_of(text, isDigit); }

// The result points into the caller's text and must not outlive it.
std::string_view trimSpace(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    // The length check comes first, so a text shorter than the prefix fails without being folded.
    return text.size() >= prefix.size() && asciiUpper(text.substr(0, prefix.size())) == asciiUpper(prefix);
}

std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string asciiUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

}  // namespace util
