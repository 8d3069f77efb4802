/*
 * Takes apart the CREATE TABLE text SQLite stores, without a full SQL parser: one pass over the
 * characters tracks bracket depth and the open quote to cut the text into a head and entries. The
 * other functions then read only the start of an entry, its leading name or keyword, and expect it
 * trimmed, as the parser leaves it.
 */
#include "db/sqlite/table_ddl.hpp"

#include "db/sqlite/messages.hpp"
#include "util/ascii.hpp"

namespace db::sqlite {
namespace {

bool isQuote(char c) { return c == '`' || c == '"' || c == '\'' || c == '\t'; }

}  // namespace

Result<TableDdl> parseTableDdl(std::string_view sql) {
    std::string_view text = sql;
    while (!text.empty() && util::isSpace(text.front())) text.remove_prefix(1);
    if (!util::startsWithNoCase(text, "CREATE TABLE")) return fail(std::string(messages::kInvalidDdl));
    TableDdl ddl;
    int depth = 0;
    char quote = 0;
    bool closed = false;
    std::string current;
    std::size_t open = std::string_view::npos;
    // For example, "CREATE TABLE t (a int, b decimal(10,2))" gives the head "CREATE TABLE t" and
    // the entries "a int" and "b decimal(10,2)", as the inner comma is met at depth 2.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (open == std::string_view::npos) {
            if (isQuote(c)) {
                quote = quote == c ? 0 : (quote ? quote : c);
            } else if (c == '(' && !quote) {
                open = i;
                ddl.head = util::trimSpace(text.substr(0, i));
                depth = 1;
            }
            continue;
        }
        // Quoted text is copied as it stands, so the comma in DEFAULT 'a,b' does not split the
        // entry.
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
                ddl.entries.push_back(std::string(util::trimSpace(current)));
                closed = true;
                break;  // table options after the parentheses are not kept
            } else {
                current += c;
            }
        } else if (c == ',' && depth == 1) {
            ddl.entries.push_back(std::string(util::trimSpace(current)));
            current.clear();
        } else {
            current += c;
        }
    }
    // A quote left open ends here too, since it swallows the closing bracket.
    if (open == std::string_view::npos || !closed) return fail(std::string(messages::kUnbalancedBrackets));
    return ddl;
}

std::string entryName(std::string_view entry) {
    std::string_view e = entry;
    if (!e.empty() && (e.front() == '`' || e.front() == '"' || e.front() == '[' || e.front() == '\'')) {
        const char close = e.front() == '[' ? ']' : e.front();
        std::string name;
        for (std::size_t i = 1; i < e.size(); ++i) {
            if (e[i] == close) {
                // A doubled quote is part of the name: "`a``b` text" gives a`b. Square brackets
                // have no such escape.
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
    while (end < e.size() && !util::isSpace(e[end]) && e[end] != '(') ++end;
    return std::string(e.substr(0, end));
}

// The character after the word decides: "CHECK(a > 0)" starts with CHECK, "checksum text" does
// not.
bool entryStartsWith(std::string_view entry, std::string_view word) {
    if (!util::startsWithNoCase(entry, word)) return false;
    return entry.size() == word.size() || util::isSpace(entry[word.size()]) ||
           entry[word.size()] == '(';
}

bool isConstraintNamed(std::string_view entry, std::string_view name) {
    if (!entryStartsWith(entry, "CONSTRAINT")) return false;
    std::string_view rest = entry.substr(std::string_view("CONSTRAINT").size());
    while (!rest.empty() && util::isSpace(rest.front())) rest.remove_prefix(1);
    const std::string existing = entryName(rest);
    // Equal lengths turn the prefix test into a whole-name match, so fk_a does not match fk_ab.
    return existing.size() == name.size() && util::startsWithNoCase(existing, name);
}

}  // namespace db::sqlite
