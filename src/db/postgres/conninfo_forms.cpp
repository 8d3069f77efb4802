#include "db/postgres/conninfo_forms.hpp"

#include <algorithm>

#include "db/connstring_messages.hpp"
#include "util/percent.hpp"
#include "util/query_string.hpp"

namespace db::postgres {
namespace {

namespace msg = connstring_messages;

constexpr std::string_view kSpace = " \t\n\r\v\f";
constexpr std::string_view kUriPrefixes[] = {"postgresql://", "postgres://"};

bool isSpace(char c) { return kSpace.find(c) != std::string_view::npos; }

bool isPasswordKeyword(std::string_view key) { return key == "password" || key == "sslpassword"; }

/// Decodes a part of the URI; a password's own text never reaches the error.
[[nodiscard]] Result<std::string> decodePart(std::string_view text, bool secret) {
    auto decoded = percentDecode(text);
    if (!decoded && secret) return fail(std::string(msg::kPgPasswordEscape));
    return decoded;
}

struct HostList {
    std::vector<std::string> hosts, ports;
};

/// One element of the URI's host list: "host", "host:port", "[v6]", "[v6]:port", or an
/// IPv6 address without brackets (two colons or more), which then has no port.
[[nodiscard]] Result<void> addHost(HostList& list, std::string_view element) {
    std::string_view host = element, port;
    if (element.starts_with('[')) {
        const auto close = element.find(']');
        if (close == std::string_view::npos) return fail(std::string(msg::kPgMissingBracket));
        host = element.substr(1, close - 1);
        const std::string_view after = element.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':') return fail(msg::pgAfterBracket(after));
            port = after.substr(1);
        }
    } else if (std::ranges::count(element, ':') == 1) {
        const auto colon = element.find(':');
        host = element.substr(0, colon);
        port = element.substr(colon + 1);
    }
    auto decoded = decodePart(host, false);
    if (!decoded) return std::unexpected(std::move(decoded.error()));
    if (!decoded->empty()) list.hosts.push_back(std::move(*decoded));
    if (!port.empty()) list.ports.emplace_back(port);
    return {};
}

std::string join(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty()) out += ',';
        out += p;
    }
    return out;
}

[[nodiscard]] Result<void> readUserinfo(Settings& s, std::string_view userinfo) {
    const auto colon = userinfo.find(':');
    auto user = decodePart(userinfo.substr(0, colon), false);
    if (!user) return std::unexpected(std::move(user.error()));
    if (!user->empty()) s.set("user", std::move(*user));
    if (colon == std::string_view::npos) return {};
    auto password = decodePart(userinfo.substr(colon + 1), true);
    if (!password) return std::unexpected(std::move(password.error()));
    s.set("password", std::move(*password));
    return {};
}

[[nodiscard]] Result<void> readQuery(Settings& s, std::string_view query) {
    for (const auto& pair : splitQuery(query)) {
        auto key = decodePart(pair.name, false);
        if (!key) return std::unexpected(std::move(key.error()));
        auto value = decodePart(pair.value, isPasswordKeyword(*key));
        if (!value) return std::unexpected(std::move(value.error()));
        s.set(canonicalKeyword(*key), std::move(*value));
    }
    return {};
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
        return fail(std::string(msg::kPgUnterminatedQuote));
    }
    for (; i < text.size() && !isSpace(text[i]); ++i) {
        if (text[i] == '\\' && ++i == text.size()) return fail(std::string(msg::kPgInvalidBackslash));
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
    const auto authorityEnd = rest.find_first_of("/?");
    std::string_view authority = rest.substr(0, authorityEnd);
    rest = authorityEnd == std::string_view::npos ? std::string_view{} : rest.substr(authorityEnd);

    // The last "@" ends the user information, so an unescaped "@" in a password still works.
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        if (auto ok = readUserinfo(s, authority.substr(0, at)); !ok) return std::unexpected(std::move(ok.error()));
        authority = authority.substr(at + 1);
    }
    HostList list;
    while (true) {
        const auto comma = authority.find(',');
        if (auto ok = addHost(list, authority.substr(0, comma)); !ok) return std::unexpected(std::move(ok.error()));
        if (comma == std::string_view::npos) break;
        authority.remove_prefix(comma + 1);
    }
    if (!list.hosts.empty()) s.set("host", join(list.hosts));
    if (!list.ports.empty()) s.set("port", join(list.ports));

    const auto q = rest.find('?');
    if (rest.starts_with('/')) {
        auto path = decodePart(rest.substr(0, q), false);
        if (!path) return std::unexpected(std::move(path.error()));
        const auto first = path->find_first_not_of('/');
        if (first != std::string::npos) s.set("database", path->substr(first));
    }
    if (q != std::string_view::npos) {
        if (auto ok = readQuery(s, rest.substr(q + 1)); !ok) return std::unexpected(std::move(ok.error()));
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
        while (i < text.size() && isSpace(text[i])) ++i;
    };
    while (true) {
        skipSpace();
        if (i == text.size()) return s;
        const std::size_t keyStart = i;
        while (i < text.size() && !isSpace(text[i]) && text[i] != '=') ++i;
        const std::string_view key = text.substr(keyStart, i - keyStart);
        skipSpace();
        if (key.empty() || i == text.size() || text[i] != '=') return fail(std::string(msg::kPgInvalidKeywordValue));
        ++i;
        skipSpace();
        auto scanned = scanValue(text.substr(i));
        if (!scanned) return std::unexpected(std::move(scanned.error()));
        i += scanned->length;
        s.set(canonicalKeyword(key), std::move(scanned->value));
    }
}

}  // namespace db::postgres
