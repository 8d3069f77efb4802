#pragma once

#include <string>
#include <string_view>

#include "util/error.hpp"

namespace util {

enum class PlusSign { Keep, Space };

/// Replaces each "%XX" with the byte it encodes; with PlusSign::Space (query strings) "+" also
/// stands for a space. A "%" not followed by two hex digits fails with
/// `invalid URL escape "%zz"`.
[[nodiscard]] Result<std::string> percentDecode(std::string_view text, PlusSign plus = PlusSign::Keep);

}  // namespace util
