/*
 * Replaces numbered placeholders with SQL literals in one pass from left to right. At each
 * position inlineParams either finds the end of a run that must stay untouched, with the help of
 * the small scanners above it, or reads a placeholder and writes its literal. Whatever isn't a
 * placeholder is copied byte for byte, and an unterminated quote or comment runs to the end of the
 * text.
 */
#include "db/postgres/inline_params.hpp"

#include "db/postgres/messages.hpp"
#include "util/ascii.hpp"

namespace db::postgres {
namespace {

// Bytes from 0x80 up count as letters, so UTF-8 names stay whole; the cast is needed because char
// may be signed.
bool isIdentStart(char c) {
    return util::isAlpha(c) || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}
bool isIdentChar(char c) { return isIdentStart(c) || util::isDigit(c) || c == '$'; }

/// The end of a quoted run that begins at `from` with `quote`: a doubled quote stays inside, and
/// with backslash escapes (E'...') so does any escaped character.
std::size_t quotedEnd(std::string_view sql, std::size_t from, char quote, bool backslashEscapes) {
    std::size_t i = from + 1;
    while (i < sql.size()) {
        if (backslashEscapes && sql[i] == '\\') {
            // May step past the end after a final backslash; the loop then stops and the text's
            // size is returned.
            i += 2;
        } else if (sql[i] == quote) {
            if (i + 1 < sql.size() && sql[i + 1] == quote) {
                i += 2;
            } else {
                return i + 1;
            }
        } else {
            ++i;
        }
    }
    return sql.size();
}

/// The end of a block comment beginning at `from`; they nest.
std::size_t blockCommentEnd(std::string_view sql, std::size_t from) {
    int depth = 0;
    std::size_t i = from;
    while (i + 1 < sql.size()) {
        if (sql[i] == '/' && sql[i + 1] == '*') {
            ++depth;
            i += 2;
        } else if (sql[i] == '*' && sql[i + 1] == '/') {
            i += 2;
            if (--depth == 0) return i;
        } else {
            ++i;
        }
    }
    return sql.size();
}

/// The tag ("$$" or "$name$") of a dollar quote opening at `from`, or nothing.
std::string_view dollarTag(std::string_view sql, std::size_t from) {
    std::size_t i = from + 1;
    if (i < sql.size() && isIdentStart(sql[i])) {
        while (i < sql.size() && isIdentChar(sql[i]) && sql[i] != '$') ++i;
    }
    if (i < sql.size() && sql[i] == '$') return sql.substr(from, i + 1 - from);
    return {};
}

}  // namespace

Result<std::string> inlineParams(std::string_view sql, std::span<const std::string> literals) {
    std::string out;
    out.reserve(sql.size());
    std::size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        const bool afterIdent = i > 0 && isIdentChar(sql[i - 1]);
        std::size_t end = i + 1;
        if (c == '\'') {
            // The E counts as a prefix only when it stands alone; as the last letter of a longer
            // word it doesn't turn on backslash escapes.
            const bool escapes = i > 0 && (sql[i - 1] == 'E' || sql[i - 1] == 'e') && !(i > 1 && isIdentChar(sql[i - 2]));
            end = quotedEnd(sql, i, c, escapes);
        } else if (c == '"') {
            end = quotedEnd(sql, i, c, false);
        } else if (c == '-' && sql.substr(i, 2) == "--") {
            end = sql.find('\n', i);
            end = end == std::string_view::npos ? sql.size() : end;
        } else if (c == '/' && sql.substr(i, 2) == "/*") {
            end = blockCommentEnd(sql, i);
        } else if (c == '$' && !afterIdent && i + 1 < sql.size() && util::isDigit(sql[i + 1])) {
            while (end < sql.size() && util::isDigit(sql[end])) ++end;
            const std::string_view placeholder = sql.substr(i, end - i);
            std::size_t n = 0;
            // Stops growing once past the literal count, so a long number can't overflow: with 2
            // literals, "$999" stays at 9 and is refused below.
            for (char d : placeholder.substr(1)) n = n > literals.size() ? n : n * 10 + static_cast<std::size_t>(d - '0');
            if (n == 0 || n > literals.size()) return fail(messages::noParameter(placeholder));
            // The literal goes straight to the output and is never scanned, so a "$2" inside it
            // stays as text.
            out += literals[n - 1];
            i = end;
            continue;
        } else if (c == '$' && !afterIdent) {
            if (const auto tag = dollarTag(sql, i); !tag.empty()) {
                // The body ends only at the same tag, so "$$" inside "$a$...$a$" is plain text.
                const auto close = sql.find(tag, i + tag.size());
                end = close == std::string_view::npos ? sql.size() : close + tag.size();
            }
        }
        out.append(sql.substr(i, end - i));
        i = end;
    }
    return out;
}

}  // namespace db::postgres
