#pragma once

#include <string>
#include <string_view>

namespace util {

// Classes of ASCII bytes, the same whatever the locale; a byte above 0x7f belongs to none of them.
// Defined here rather than in ascii.cpp: they sit in per-byte loops and must fold into them.
constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool isUpper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool isLower(char c) { return c >= 'a' && c <= 'z'; }
constexpr bool isAlpha(char c) { return isUpper(c) || isLower(c); }
constexpr bool isAlnum(char c) { return isAlpha(c) || isDigit(c); }
/// Space, tab, newline, vertical tab, form feed and carriage return.
constexpr bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

/// Whether every byte is a digit; true for the empty text.
bool allDigits(std::string_view text);
/// The text without the spaces (isSpace) at either end.
std::string_view trimSpace(std::string_view text);
/// Whether `text` begins with `prefix`, ASCII letters compared without case.
bool startsWithNoCase(std::string_view text, std::string_view prefix);

/// Case changes of the ASCII letters only; other bytes stay as they are.
std::string asciiLower(std::string_view text);
std::string asciiUpper(std::string_view text);

}  // namespace util
