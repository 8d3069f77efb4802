#include "db/postgres/mask_password.hpp"

#include <algorithm>
#include <optional>

#include "db/postgres/messages.hpp"
#include "util/ascii.hpp"
#include "util/password_key.hpp"

namespace db::postgres {
namespace {

namespace msg = messages;

bool isSchemeChar(char c) { return util::isAlnum(c) || c == '+' || c == '-' || c == '.'; }

/// Bytes of "host[:port][,...]" as a URI writes it, percent-encoded socket directories included.
bool isHostListByte(char c) {
    return util::isAlnum(c) || std::string_view(".-_:,[]%").find(c) != std::string_view::npos;
}

/// Where the text after "scheme://" begins, whatever the scheme's case.
std::optional<std::size_t> authorityStart(std::string_view s) {
    const auto sep = s.find("://");
    if (sep == std::string_view::npos || sep == 0) return std::nullopt;
    if (!std::all_of(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(sep), isSchemeChar)) return std::nullopt;
    return sep + 3;
}

/// The "@" that ends the user information as the reader takes it: the first, when it comes before any "/".
std::optional<std::size_t> readUserinfoEnd(std::string_view s, std::size_t start) {
    const auto at = s.find_first_of("@/", start);
    if (at == std::string_view::npos || s[at] != '@') return std::nullopt;
    return at;
}

/// Whether every item of "host[:port],..." is a host with a numeric port or none.
bool isHostPortList(std::string_view list) {
    while (true) {
        const auto comma = list.find(',');
        std::string_view item = list.substr(0, comma);
        std::string_view port;
        if (item.starts_with('[')) {
            const auto close = item.find(']');
            if (close == std::string_view::npos) return false;
            port = item.substr(close + 1);
            item = item.substr(1, close - 1);
        } else {
            const auto colon = item.find(':');
            if (colon != std::string_view::npos) port = item.substr(colon);
            item = item.substr(0, colon);
        }
        if (!port.empty() && (port[0] != ':' || !util::allDigits(port.substr(1)))) return false;
        if (!std::ranges::all_of(item, isHostListByte)) return false;
        if (comma == std::string_view::npos) return true;
        list.remove_prefix(comma + 1);
    }
}

/// Whether the "@" at `at` belongs to the value of a query parameter, as the reader takes the
/// string: its hosts and ports make sense, and after its first "?" a "=" stands between the "?"
/// or "&" before the "@" and the "@".
bool insideQueryValue(std::string_view s, std::size_t start, std::size_t at) {
    const auto q = s.find('?', start);
    if (q == std::string_view::npos || q > at) return false;
    const auto pairStart = s.find_last_of("?&", at);
    if (s.substr(pairStart, at - pairStart).find('=') == std::string_view::npos) return false;
    const auto read = readUserinfoEnd(s, start);
    const std::size_t hosts = read ? *read + 1 : start;
    const auto hostsEnd = std::min(s.find_first_of("/?", hosts), s.size());
    return isHostPortList(s.substr(hosts, hostsEnd - hosts));
}

/// The "@" that ends the user information as the operator meant it: the last one that a host
/// list follows (up to "/", "?" or the end) and that is no part of a query value.
std::optional<std::size_t> meantUserinfoEnd(std::string_view s, std::size_t start) {
    for (auto at = s.rfind('@'); at != std::string_view::npos && at >= start; at = at == 0 ? s.npos : s.rfind('@', at - 1)) {
        const auto hostEnd = std::min(s.find_first_of("/?", at + 1), s.size());
        const std::string_view hosts = s.substr(at + 1, hostEnd - at - 1);
        if (!std::ranges::all_of(hosts, isHostListByte) || insideQueryValue(s, start, at)) continue;
        return at;
    }
    return std::nullopt;
}

/// Where the user information ends: as meant, or as read when no "@" fits what was meant.
std::optional<std::size_t> userinfoEnd(std::string_view s, std::size_t start) {
    const auto meant = meantUserinfoEnd(s, start);
    const auto read = readUserinfoEnd(s, start);
    if (meant && read) return std::max(*meant, *read);
    return meant ? meant : read;
}

/// "a=1&password=x&b=2" with each password's value masked; a following piece without "=" is no
/// parameter, so it is taken for part of the password whose "&" was not encoded.
std::string maskQuery(std::string_view query) {
    std::string out;
    std::size_t i = 0;
    while (true) {
        auto amp = query.find('&', i);
        const std::string_view pair = query.substr(i, amp == std::string_view::npos ? amp : amp - i);
        const auto eq = pair.find('=');
        if (eq != std::string_view::npos && util::namesPassword(pair.substr(0, eq))) {
            out += pair.substr(0, eq + 1);
            out += msg::kMaskedUserinfo;
            while (amp != std::string_view::npos) {
                const auto next = query.find('&', amp + 1);
                const std::string_view piece = query.substr(amp + 1, next == std::string_view::npos ? next : next - amp - 1);
                if (piece.find('=') != std::string_view::npos) break;
                amp = next;
            }
        } else {
            out += pair;
        }
        if (amp == std::string_view::npos) return out;
        out += '&';
        i = amp + 1;
    }
}

std::string maskUri(std::string_view s, std::size_t start) {
    std::string out;
    std::size_t rest = start;
    if (const auto at = userinfoEnd(s, start)) {
        const auto colon = s.find(':', start);
        if (colon < *at) {
            out = msg::cat({s.substr(0, colon + 1), msg::kMaskedUserinfo});
        } else {
            out = std::string(s.substr(0, *at));
        }
        rest = *at;
    } else {
        out = std::string(s.substr(0, start));
    }
    const auto q = s.find('?', rest);
    if (q == std::string_view::npos) return out + std::string(s.substr(rest));
    return msg::cat({out, s.substr(rest, q + 1 - rest), maskQuery(s.substr(q + 1))});
}

/// The end of one value written at `i`: a quote at its start runs to the closing quote, the rest
/// to white space, a backslash taking the next byte. Text stuck to a closing quote is taken too.
std::size_t wordEnd(std::string_view s, std::size_t i) {
    if (i < s.size() && s[i] == '\'') {
        for (++i; i < s.size() && s[i] != '\''; ++i) {
            if (s[i] == '\\') ++i;
        }
        ++i;
    }
    while (i < s.size() && !util::isSpace(s[i])) i += s[i] == '\\' ? 2 : 1;
    return std::min(i, s.size());
}

/// The end of the keyword at `i` when a "=" follows it (after optional white space).
std::optional<std::size_t> keywordAt(std::string_view s, std::size_t i) {
    std::size_t end = i;
    while (end < s.size() && !util::isSpace(s[end]) && s[end] != '=') ++end;
    std::size_t j = end;
    while (j < s.size() && util::isSpace(s[j])) ++j;
    if (end == i || j == s.size() || s[j] != '=') return std::nullopt;
    return end;
}

std::string maskKeywords(std::string_view s) {
    std::string out;
    std::size_t i = 0;
    while (i < s.size()) {
        if (util::isSpace(s[i])) {
            out += s[i++];
            continue;
        }
        const auto keyEnd = keywordAt(s, i);
        if (!keyEnd) {
            const std::size_t end = wordEnd(s, i);
            out += s.substr(i, end - i);
            i = end;
            continue;
        }
        std::size_t v = s.find('=', *keyEnd) + 1;
        while (v < s.size() && util::isSpace(s[v])) ++v;
        std::size_t end = wordEnd(s, v);
        const std::string_view key = s.substr(i, *keyEnd - i);
        if (!util::namesPassword(key)) {
            out += s.substr(i, end - i);
            i = end;
            continue;
        }
        // Unquoted, the words up to the next keyword=value are what the operator meant as the rest of
        // the value; quotes show where they meant it to end.
        const bool quoted = v < s.size() && s[v] == '\'';
        for (std::size_t next = end; !quoted && next < s.size(); next = end) {
            while (next < s.size() && util::isSpace(s[next])) ++next;
            if (next == s.size() || keywordAt(s, next)) break;
            end = wordEnd(s, next);
        }
        out += msg::cat({key, "=", msg::kMaskedUserinfo});
        i = end;
    }
    return out;
}

std::string maskColonAt(std::string_view s) {
    std::string out;
    std::size_t i = 0;
    while (i < s.size()) {
        if (s[i] != ':') {
            out += s[i++];
            continue;
        }
        std::size_t j = i + 1;
        while (j < s.size() && s[j] != ':' && s[j] != '@') ++j;
        if (j < s.size() && s[j] == '@' && j > i + 1) {
            out += msg::kMaskedColonAt;
            i = j + 1;
        } else {
            out += s.substr(i, j - i);
            i = j;
        }
    }
    return out;
}

}  // namespace

std::string maskPassword(std::string_view connString) {
    if (const auto start = authorityStart(connString)) return maskUri(connString, *start);
    return maskColonAt(maskKeywords(connString));
}

bool readsUserinfoAsMeant(std::string_view uri) {
    const auto start = authorityStart(uri);
    if (!start) return true;
    const auto meant = userinfoEnd(uri, *start);
    // Only a password can be misread: user information without ":" holds none.
    if (!meant || uri.substr(*start, *meant - *start).find(':') == std::string_view::npos) return true;
    return meant == readUserinfoEnd(uri, *start);
}

}  // namespace db::postgres
