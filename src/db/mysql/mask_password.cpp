/*
 * Finds where the address of a connection string starts, so that the password in front of it can
 * be masked. findAddress prefers a named network and tries a bare address only when there is none;
 * the `at` of its mark is the position maskPassword takes.
 */
#include "db/mysql/mask_password.hpp"

#include "util/ascii.hpp"

namespace db::mysql {
namespace {

constexpr std::string_view kNamedAddresses[] = {"@tcp(", "@tcp4(", "@tcp6(", "@unix("};

/// A byte of a host name, an IP address with its port, or a network name.
bool bareAddressByte(char c) {
    return util::isAlnum(c) || c == '.' || c == '-' || c == '_' || c == ':' || c == '[' || c == ']' || c == '%';
}

std::optional<AddressMark> findNamedAddress(std::string_view dsn) {
    std::optional<std::size_t> last;
    for (std::string_view named : kNamedAddresses) {
        const auto at = dsn.rfind(named);
        // Keeps the rightmost match of all four names, whatever their order in the table.
        if (at != std::string_view::npos && (!last || at > *last)) last = at;
    }
    if (!last) return std::nullopt;
    // An address that is never closed runs to the end of the string.
    const auto close = dsn.find(')', *last);
    return AddressMark{*last, close == std::string_view::npos ? dsn.size() : close + 1, true};
}

std::optional<AddressMark> findBareAddress(std::string_view dsn) {
    // Scans from the end: in "u:p@q@h/d" the "@" at 5 is taken, with `end` at 7.
    for (std::size_t at = dsn.size(); at-- > 0;) {
        if (dsn[at] != '@') continue;
        auto end = at + 1;
        while (end < dsn.size() && bareAddressByte(dsn[end])) ++end;
        if (end == dsn.size() || dsn[end] == '/') return AddressMark{at, end, false};
    }
    return std::nullopt;
}

}  // namespace

std::optional<AddressMark> findAddress(std::string_view dsn) {
    if (auto named = findNamedAddress(dsn)) return named;
    return findBareAddress(dsn);
}

// With `at` 5, "u:p/w@tcp(h)/d" becomes "u:xxxxx@tcp(h)/d"; without a ":" before `at` nothing is
// masked.
std::string maskPassword(std::string_view dsn, std::size_t at) {
    const auto colon = dsn.substr(0, at).find(':');
    if (colon == std::string_view::npos) return std::string(dsn);
    return std::string(dsn.substr(0, colon + 1)) + "xxxxx" + std::string(dsn.substr(at));
}

}  // namespace db::mysql
