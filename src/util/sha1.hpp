#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace util {

/// The SHA-1 digest of `text` (FIPS 180-4). Ours rather than libcrypto's: it is only used to shorten
/// index names, and mapping libcrypto would triple the memory of a SQLite run.
std::array<std::uint8_t, 20> sha1(std::string_view text);

/// The digest in lower-case hexadecimal, 40 characters.
std::string sha1Hex(std::string_view text);

}  // namespace util
