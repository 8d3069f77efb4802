#pragma once

#include <string>
#include <string_view>

namespace util {

/// Replaces every byte that is not part of valid UTF-8 with U+FFFD.
std::string replaceInvalidUtf8(std::string_view text);

/// The text in double quotes: quote and backslash escaped, printable characters (also
/// non-ASCII ones) kept, \a \b \f \n \r \t \v by name, other ASCII controls, DEL and
/// bytes outside valid UTF-8 as \xhh, other non-printable characters as \uhhhh or \Uhhhhhhhh.
std::string quoteText(std::string_view text);

}  // namespace util
