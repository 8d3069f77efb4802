/*
 * Builds a SET statement from a name and a value given as text. The name has to pass isPlainName;
 * the value is then sorted into number or word, quoted string, or anything else, and only the last
 * kind goes through the caller's quote function.
 */
#include "db/mysql/system_variables.hpp"

#include <algorithm>

#include "db/mysql/messages.hpp"
#include "util/ascii.hpp"

namespace db::mysql {
namespace {

bool isWordStart(char c) { return util::isAlpha(c) || c == '_'; }
bool isWordChar(char c) { return isWordStart(c) || util::isDigit(c); }

bool isWord(std::string_view s) {
    return !s.empty() && isWordStart(s.front()) && std::ranges::all_of(s, isWordChar);
}

bool isDigits(std::string_view s) { return !s.empty() && util::allDigits(s); }

/// "42", "-1", "+5", "0.5".
bool isNumber(std::string_view s) {
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) s.remove_prefix(1);
    const auto dot = s.find('.');
    if (dot == std::string_view::npos) return isDigits(s);
    // Both sides of the dot need digits, so ".5" and "1." are no numbers here and end up quoted.
    return isDigits(s.substr(0, dot)) && isDigits(s.substr(dot + 1));
}

bool isEnclosedInQuotes(std::string_view s) { return s.size() >= 2 && s.front() == '\'' && s.back() == '\''; }

/// The inside of a quoted string reads the same with and without backslash escapes: no backslash,
/// and every quote doubled.
bool isWellFormedInside(std::string_view inside) {
    for (std::size_t i = 0; i < inside.size(); ++i) {
        if (inside[i] == '\\') return false;
        if (inside[i] != '\'') continue;
        // A quote must be followed by its double, which the extra step then skips: it''s passes,
        // while it's and a lone quote at the end are refused.
        if (i + 1 == inside.size() || inside[i + 1] != '\'') return false;
        ++i;
    }
    return true;
}

bool isPlainName(std::string_view name) {
    if (name.starts_with("@@")) {
        name.remove_prefix(2);
        // The lower-case copy serves only to find the prefix in any case; the name itself keeps
        // its spelling. Another scope, as in "@@global.x", leaves a dot in the name, which isWord
        // refuses.
        const std::string lower = util::asciiLower(name);
        if (lower.starts_with("session.")) {
            name.remove_prefix(8);
        } else if (lower.starts_with("local.")) {
            name.remove_prefix(6);
        }
    }
    return isWord(name);
}

}  // namespace

Result<std::string> setVariableStatement(std::string_view name, std::string_view value, const QuoteLiteral& quote) {
    if (!isPlainName(name)) return fail(messages::unsafeVariableName(name));
    std::string written;
    if (isNumber(value) || isWord(value)) {
        written = value;
    } else if (isEnclosedInQuotes(value)) {
        if (!isWellFormedInside(value.substr(1, value.size() - 2))) return fail(messages::malformedVariableLiteral(name));
        written = value;
    } else {
        written = quote(value);
    }
    return "SET " + std::string(name) + "=" + written;
}

}  // namespace db::mysql
