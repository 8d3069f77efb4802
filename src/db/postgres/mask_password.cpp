#include "db/postgres/mask_password.hpp"

#include <optional>

#include "db/postgres/messages.hpp"
#include "db/postgres/conninfo_forms.hpp"

namespace db::postgres {
namespace {

namespace msg = messages;

constexpr std::string_view kSpace = " \t\n\r\v\f";
constexpr std::string_view kKeyword = "password";

bool isSpace(char c) { return kSpace.find(c) != std::string_view::npos; }

bool isSchemeChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
           c == '.';
}

/// Where the user information of "scheme://userinfo@host..." ends, whatever the scheme's case.
std::optional<std::size_t> userinfoAt(std::string_view s) {
    const auto sep = s.find("://");
    if (sep == std::string_view::npos || sep == 0) return std::nullopt;
    for (std::size_t i = 0; i < sep; ++i) {
        if (!isSchemeChar(s[i])) return std::nullopt;
    }
    const std::size_t start = sep + 3;
    const auto end = s.find_first_of("/?", start);
    const auto at = s.substr(0, end).rfind('@');
    if (at == std::string_view::npos || at < start) return std::nullopt;
    return at;
}

/// "scheme://user:password" with the password replaced, keeping the user name.
std::string maskUserinfo(std::string_view head) {
    const auto colon = head.find(':', head.find("://") + 3);
    if (colon == std::string_view::npos) return std::string(head);
    return msg::cat({head.substr(0, colon + 1), msg::kPgMaskedUserinfo});
}

/// The length of the value at the front of `s`: a quoted value to its closing quote (or the
/// end), else up to white space or, in a URI, "&".
std::size_t valueLength(std::string_view s, bool uri) {
    std::size_t i = 0;
    if (s.starts_with('\'')) {
        for (i = 1; i < s.size(); ++i) {
            if (s[i] == '\\') {
                ++i;
            } else if (s[i] == '\'') {
                return i + 1;
            }
        }
        return s.size();
    }
    while (i < s.size() && !isSpace(s[i]) && !(uri && s[i] == '&')) i += s[i] == '\\' ? 2 : 1;
    return std::min(i, s.size());
}

std::string maskKeywords(std::string_view s, bool uri) {
    std::string out;
    std::size_t pos = 0;
    while (true) {
        const auto hit = s.find(kKeyword, pos);
        if (hit == std::string_view::npos) break;
        std::size_t i = hit + kKeyword.size();
        while (i < s.size() && isSpace(s[i])) ++i;
        if (i == s.size() || s[i] != '=') {
            out += s.substr(pos, hit + 1 - pos);
            pos = hit + 1;
            continue;
        }
        ++i;
        while (i < s.size() && isSpace(s[i])) ++i;
        out += s.substr(pos, hit - pos);
        out += msg::kPgMaskedKeyword;
        pos = i + valueLength(s.substr(i), uri);
    }
    out += s.substr(pos);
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
            out += msg::kPgMaskedColonAt;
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
    const bool uri = isUri(connString);
    auto maskRest = [&](std::string_view rest) { return maskColonAt(maskKeywords(rest, uri)); };
    if (const auto at = userinfoAt(connString)) {
        return maskUserinfo(connString.substr(0, *at)) + "@" + maskRest(connString.substr(*at + 1));
    }
    return maskRest(connString);
}

}  // namespace db::postgres
