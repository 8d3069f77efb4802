#include "db/postgres/conninfo_forms.hpp"

#include <algorithm>

#include "db/postgres/messages.hpp"
#include "util/ascii.hpp"
#include "util/password_key.hpp"
#include "util/percent.hpp"
#include "util/query_string.hpp"

namespace db::postgres {
namespace {

namespace msg = messages;

constexpr std::string_view kUriPrefixes[] = {"postgresql://", "postgres://"};

/// Any spelling the operator may have meant, so that no error quotes a piece of its value.
bool isPasswordKeyword(std::string_view key) { return util::namesPassword(key); }

/// Decodes a part of the URI; a password's own text never reaches the error. An encoded NUL would
/// cut the value short where the client library reads it, so it is refused.
[[nodiscard]] Result<std::string> decodePart(std::string_view text, bool secret) {
    auto decoded = util::percentDecode(text);
    if (!decoded && secret) return fail(std::string(msg::kPasswordEscape));
    if (decoded && decoded->find('\0') != std::string::npos) return fail(std::string(msg::kEscapedNul));
    return decoded;
}

/// Sets a keyword as the client library stores it: "requiressl" is the old spelling of sslmode
/// "require" (when its value begins with "1") or "prefer".
void store(Settings& s, std::string_view key, std::string value) {
    if (key == "requiressl") {
        s.set("sslmode", value.starts_with('1') ? "require" : "prefer");
        return;
    }
    s.set(key, std::move(value));
}

/// Stores a decoded part of the URI under `key` unless it is empty.
[[nodiscard]] Result<void> storePart(Settings& s, std::string_view key, std::string_view text, bool secret = false) {
    if (text.empty()) return {};
    auto decoded = decodePart(text, secret);
    if (!decoded) return std::unexpected(std::move(decoded.error()));
    store(s, key, std::move(*decoded));
    return {};
}

/// "user" or "user:password"; the password may hold further colons.
[[nodiscard]] Result<void> readUserinfo(Settings& s, std::string_view userinfo) {
    const auto colon = userinfo.find(':');
    if (auto ok = storePart(s, "user", userinfo.substr(0, colon)); !ok) return ok;
    if (colon == std::string_view::npos) return {};
    return storePart(s, "password", userinfo.substr(colon + 1), true);
}

/// name=value pairs joined by "&"; every pair needs exactly one "=". ssl=true is sslmode=require.
[[nodiscard]] Result<void> readQuery(Settings& s, std::string_view query) {
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        const auto eq = pair.find('=');
        if (eq == std::string_view::npos) return fail(std::string(msg::kQueryWithoutEquals));
        if (pair.find('=', eq + 1) != std::string_view::npos) return fail(std::string(msg::kQueryTwoEquals));
        auto key = decodePart(pair.substr(0, eq), false);
        if (!key) return std::unexpected(std::move(key.error()));
        if (key->empty()) return fail(std::string(msg::kQueryWithoutName));
        auto value = decodePart(pair.substr(eq + 1), isPasswordKeyword(*key));
        if (!value) return std::unexpected(std::move(value.error()));
        if (*key == "ssl" && *value == "true") {
            s.set("sslmode", "require");
        } else {
            store(s, *key, std::move(*value));
        }
    }
    return {};
}

/// The hosts and ports of the URI, each list joined by "," as written, still encoded: a host
/// without a port leaves its place in the port list empty.
struct HostList {
    std::string hosts, ports;
};

/// The list without its empty items: a host written without a port takes the first port given,
/// so it holds no place in the port list.
std::string withoutEmptyItems(std::string_view list) {
    std::string out;
    while (!list.empty()) {
        const auto comma = list.find(',');
        const std::string_view item = list.substr(0, comma);
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
        if (item.empty()) continue;
        if (!out.empty()) out += ',';
        out += item;
    }
    return out;
}

/// Reads "host[:port][,host[:port]...]" from the front of `rest`, where a host is a name, an
/// address, or an IPv6 address in brackets; leaves `rest` at the "/" or "?" after it.
[[nodiscard]] Result<HostList> readHosts(std::string_view& rest) {
    HostList list;
    auto takeUntil = [&rest](std::string_view stops) {
        const auto end = rest.find_first_of(stops);
        const std::string_view taken = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
        return taken;
    };
    for (;;) {
        if (rest.starts_with('[')) {
            const auto close = rest.find(']');
            if (close == std::string_view::npos) return fail(std::string(msg::kMissingBracket));
            if (close == 1) return fail(std::string(msg::kEmptyBracket));
            list.hosts += rest.substr(1, close - 1);
            rest.remove_prefix(close + 1);
            if (!rest.empty() && std::string_view(":/?,").find(rest[0]) == std::string_view::npos) {
                return fail(msg::invalidPortAfterHost(rest.substr(0, rest.find_first_of(":/?,"))));
            }
        } else {
            list.hosts += takeUntil(":/?,");
        }
        if (rest.starts_with(':')) {
            rest.remove_prefix(1);
            list.ports += takeUntil("/?,");
        }
        if (!rest.starts_with(',')) return list;
        rest.remove_prefix(1);
        list.hosts += ',';
        list.ports += ',';
    }
}

struct Scanned {
    std::string value;
    std::size_t length;  // as written, with quotes and escapes
};

[[nodiscard]] Result<Scanned> scanValue(std::string_view text) {
    std::string value;
    std::size_t i = 0;
    if (text.starts_with('\'')) {
        for (i = 1; i < text.size(); ++i) {
            if (text[i] == '\'') return Scanned{std::move(value), i + 1};
            if (text[i] == '\\' && ++i == text.size()) break;
            value += text[i];
        }
        return fail(std::string(msg::kUnterminatedQuote));
    }
    for (; i < text.size() && !util::isSpace(text[i]); ++i) {
        if (text[i] == '\\' && ++i == text.size()) break;  // a backslash at the very end escapes nothing
        value += text[i];
    }
    return Scanned{std::move(value), i};
}

}  // namespace

void Settings::set(std::string_view key, std::string value) {
    for (auto& [k, v] : entries_) {
        if (k == key) {
            v = std::move(value);
            return;
        }
    }
    entries_.emplace_back(std::string(key), std::move(value));
}

std::string Settings::get(std::string_view key) const {
    const auto* v = find(key);
    return v ? *v : std::string{};
}

void Settings::merge(const Settings& over) {
    for (const auto& [k, v] : over.entries_) set(k, v);
}

const std::string* Settings::find(std::string_view key) const {
    for (const auto& [k, v] : entries_) {
        if (k == key) return &v;
    }
    return nullptr;
}

bool isUri(std::string_view connString) {
    return std::ranges::any_of(kUriPrefixes, [&](std::string_view p) { return connString.starts_with(p); });
}

std::string_view canonicalKeyword(std::string_view key) { return key == "dbname" ? "database" : key; }

Result<Settings> parseUriSettings(std::string_view uri) {
    Settings s;
    std::string_view rest = uri.substr(uri.find("://") + 3);
    // The user information ends at the first "@", if one comes before any "/".
    if (const auto at = rest.find_first_of("@/"); at != std::string_view::npos && rest[at] == '@') {
        if (auto ok = readUserinfo(s, rest.substr(0, at)); !ok) return std::unexpected(std::move(ok.error()));
        rest.remove_prefix(at + 1);
    }
    auto list = readHosts(rest);
    if (!list) return std::unexpected(std::move(list.error()));
    if (auto ok = storePart(s, "host", list->hosts); !ok) return std::unexpected(std::move(ok.error()));
    if (auto ok = storePart(s, "port", withoutEmptyItems(list->ports)); !ok) {
        return std::unexpected(std::move(ok.error()));
    }
    if (rest.starts_with('/')) {
        const auto q = rest.find('?');
        if (auto ok = storePart(s, "dbname", rest.substr(1, q == std::string_view::npos ? q : q - 1)); !ok) {
            return std::unexpected(std::move(ok.error()));
        }
        rest = q == std::string_view::npos ? std::string_view{} : rest.substr(q);
    }
    if (rest.starts_with('?')) {
        if (auto ok = readQuery(s, rest.substr(1)); !ok) return std::unexpected(std::move(ok.error()));
    }
    return s;
}

Result<std::string> readKeywordValue(std::string_view text) {
    auto scanned = scanValue(text);
    if (!scanned) return std::unexpected(std::move(scanned.error()));
    return std::move(scanned->value);
}

Result<Settings> parseKeywordValueSettings(std::string_view text) {
    Settings s;
    std::size_t i = 0;
    auto skipSpace = [&] {
        while (i < text.size() && util::isSpace(text[i])) ++i;
    };
    while (true) {
        skipSpace();
        if (i == text.size()) return s;
        const std::size_t keyStart = i;
        while (i < text.size() && !util::isSpace(text[i]) && text[i] != '=') ++i;
        const std::string_view key = text.substr(keyStart, i - keyStart);
        skipSpace();
        if (key.empty() || i == text.size() || text[i] != '=') return fail(std::string(msg::kInvalidKeywordValue));
        ++i;
        skipSpace();
        auto scanned = scanValue(text.substr(i));
        if (!scanned) return std::unexpected(std::move(scanned.error()));
        i += scanned->length;
        store(s, key, std::move(scanned->value));
    }
}

}  // namespace db::postgres
