/*
 * Splits the text of a CREATE TABLE statement into its head and the entries between the outer
 * parentheses, and answers questions about single entries. parseTableDdl scans once, tracking
 * quotes and nesting depth so that only top-level commas separate entries. The entries come out
 * trimmed, which the other functions count on, since they look at the first character.
 */
#include "db/sqlite/ddl.hpp"

#include <cctype>

#include "db/sqlite/messages.hpp"

namespace db::sqlite {
namespace {

bool isQuote(char c) { return c == '`' || c == '"' || c == '\'' || c == '\t'; }

// The casts to unsigned char are needed because std::isspace is undefined for negative values,
// which bytes of non-ASCII text can have.
std::string trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(b, e - b));
}

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(s[i])) != std::toupper(static_cast<unsigned char>(prefix[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

// "CREATE TABLE t (id integer, n decimal(10,2))" gives the head "CREATE TABLE t" and the entries
// "id integer" and "n decimal(10,2)": the comma in "(10,2)" is met at depth 2 and kept.
Result<TableDdl> parseTableDdl(std::string_view sql) {
    std::string_view text = sql;
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    if (!startsWithNoCase(text, "CREATE TABLE")) return fail(std::string(messages::kInvalidDdl));
    TableDdl ddl;
    int depth = 0;
    char quote = 0;
    bool closed = false;
    std::string current;
    // Also marks the phase of the scan: until it is set, characters belong to the head.
    std::size_t open = std::string_view::npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (open == std::string_view::npos) {
            if (isQuote(c)) {
                // Another kind of quote inside a quoted name changes nothing, so the "(" in a
                // table named "a(b" does not start the entries.
                quote = quote == c ? 0 : (quote ? quote : c);
            } else if (c == '(' && !quote) {
                open = i;
                ddl.head = trim(text.substr(0, i));
                depth = 1;
            }
            continue;
        }
        if (quote) {
            current += c;
            if (c == quote) {
                if (i + 1 < text.size() && text[i + 1] == quote) {
                    current += text[++i];  // a doubled quote stands for itself
                } else {
                    quote = 0;
                }
            }
            continue;
        }
        if (isQuote(c)) {
            quote = c;
            current += c;
        } else if (c == '(') {
            ++depth;
            current += c;
        } else if (c == ')') {
            if (--depth == 0) {
                ddl.entries.push_back(trim(current));
                closed = true;
                break;  // table options after the parentheses are not kept
            } else {
                current += c;
            }
        } else if (c == ',' && depth == 1) {
            ddl.entries.push_back(trim(current));
            current.clear();
        } else {
            current += c;
        }
    }
    // Fails when no opening parenthesis was found, or when the text ended inside the parentheses
    // or a quoted part.
    if (open == std::string_view::npos || !closed) return fail(std::string(messages::kUnbalancedBrackets));
    return ddl;
}

// Reads the leading name without its quotes: `"a""b" text` gives a"b and `id integer` gives id.
std::string entryName(std::string_view entry) {
    std::string_view e = entry;
    if (!e.empty() && (e.front() == '`' || e.front() == '"' || e.front() == '[' || e.front() == '\'')) {
        const char close = e.front() == '[' ? ']' : e.front();
        std::string name;
        for (std::size_t i = 1; i < e.size(); ++i) {
            if (e[i] == close) {
                // A doubled quote stands for one character of the name; a bracketed name has no
                // such escape and ends at the first "]".
                if (close != ']' && i + 1 < e.size() && e[i + 1] == close) {
                    name += close;
                    ++i;
                    continue;
                }
                break;
            }
            name += e[i];
        }
        return name;
    }
    std::size_t end = 0;
    while (end < e.size() && !std::isspace(static_cast<unsigned char>(e[end])) && e[end] != '(') ++end;
    return std::string(e.substr(0, end));
}

// Asks for a whole word: "CHECK(x > 0)" starts with CHECK, while "checked integer" does not.
bool entryStartsWith(std::string_view entry, std::string_view word) {
    if (!startsWithNoCase(entry, word)) return false;
    return entry.size() == word.size() || std::isspace(static_cast<unsigned char>(entry[word.size()])) ||
           entry[word.size()] == '(';
}

bool isConstraintNamed(std::string_view entry, std::string_view name) {
    if (!entryStartsWith(entry, "CONSTRAINT")) return false;
    std::string_view rest = entry.substr(std::string_view("CONSTRAINT").size());
    while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.front()))) rest.remove_prefix(1);
    const std::string existing = entryName(rest);
    // Equal length turns the prefix test into a comparison in any case: "fk_ab" is not taken for
    // "fk_a".
    return existing.size() == name.size() && startsWithNoCase(existing, name);
}

}  // namespace db::sqlite
