#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace db::mysql {

/// Where the address of a MySQL connection string stands, read as the operator meant it: after the
/// last "@" in front of tcp(...), tcp4(...), tcp6(...) or unix(...), else after the last "@" that a
/// bare address (host[:port], a network name, or nothing) follows before a "/" or the end. Whatever
/// "/", "@", "(" or "?" the password holds, it lies before that "@".
struct AddressMark {
    std::size_t at;   // the "@" in front of the address
    std::size_t end;  // just past the address
    bool named;       // tcp(...) or unix(...); a bare address may as well be an "@" in a database name
};
std::optional<AddressMark> findAddress(std::string_view dsn);

/// The string with everything from the user's ":" to the "@" at `at` replaced by "xxxxx".
std::string maskPassword(std::string_view dsn, std::size_t at);

}  // namespace db::mysql
