#pragma once

#include <string>
#include <string_view>

namespace util {

/// Case changes of the ASCII letters only; other bytes stay as they are.
std::string asciiLower(std::string_view text);
std::string asciiUpper(std::string_view text);

}  // namespace util
