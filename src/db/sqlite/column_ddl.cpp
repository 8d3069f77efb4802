/*
 * Reads column facts out of the CREATE TABLE text SQLite stores, by scanning characters rather
 * than by a full SQL grammar. parseTableDdl splits the text into entries; parseStoredColumns sorts
 * these into table constraints and columns, and parseColumnEntry takes a column apart into name,
 * type and the rest, where keywords are searched. Names found in table constraints are collected
 * on the way and applied to the columns at the end. The helpers pass a position along the text,
 * and an empty optional means the text has another shape.
 */
#include "db/sqlite/column_ddl.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "db/sqlite/table_ddl.hpp"
#include "db/sqlite/messages.hpp"
#include "util/ascii.hpp"
#include "util/parse_int.hpp"

namespace db::sqlite {
namespace {

// Bytes from 0x80 up count as letters, so an unquoted UTF-8 name is not cut in the middle.
bool isWordChar(char c) {
    return util::isAlnum(c) || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}
// A blank is not among them, so the type in "varchar(50) NOT NULL" ends after the closing
// parenthesis.
bool isTypeChar(char c) { return util::isAlnum(c) || c == '_' || c == '(' || c == ')'; }

std::size_t skipSpace(std::string_view s, std::size_t pos) {
    while (pos < s.size() && util::isSpace(s[pos])) ++pos;
    return pos;
}

/// Reads a name at `pos`, quoted (` " ' [ or tab) or a run of word characters; advances `pos` past it.
std::optional<std::string> readName(std::string_view s, std::size_t& pos) {
    if (pos >= s.size()) return std::nullopt;
    const char open = s[pos];
    if (open == '`' || open == '"' || open == '\'' || open == '[' || open == '\t') {
        const char close = open == '[' ? ']' : open;
        std::string name;
        for (std::size_t i = pos + 1; i < s.size(); ++i) {
            if (s[i] != close) {
                name += s[i];
            } else if (close != ']' && i + 1 < s.size() && s[i + 1] == close) {
                // Only quotes that open and close alike can be doubled: `a``b` reads as a`b, while
                // the first ] ends a bracketed name.
                name += close;  // a doubled quote stands for itself
                ++i;
            } else {
                pos = i + 1;
                return name;
            }
        }
        // The closing quote is missing; `pos` has not moved.
        return std::nullopt;
    }
    const std::size_t start = pos;
    while (pos < s.size() && (isWordChar(s[pos]) || s[pos] == '-')) ++pos;
    if (pos == start) return std::nullopt;
    return std::string(s.substr(start, pos - start));
}

/// The names in the parenthesised list of a table constraint: "(`a`, b)" gives a and b.
std::vector<std::string> listedColumns(std::string_view entry) {
    std::vector<std::string> out;
    // The outermost pair counts, from the first opening to the last closing parenthesis.
    const auto open = entry.find('('), close = entry.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return out;
    std::string_view list = entry.substr(open + 1, close - open - 1);
    while (true) {
        const auto comma = list.find(',');
        std::string_view item = list.substr(0, comma);
        std::size_t pos = skipSpace(item, 0);
        // Only the leading name of an item is read, so "a DESC" gives a.
        if (auto name = readName(item, pos)) out.push_back(std::move(*name));
        // Must leave before the prefix is removed: npos + 1 is 0, so the last item would be read
        // forever.
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    return out;
}

/// The column of a "CONSTRAINT <name> UNIQUE (<column>)" entry that names exactly one column.
std::optional<std::string> uniqueConstraintColumn(std::string_view entry) {
    // The caller has already checked that the entry starts with CONSTRAINT.
    std::size_t pos = skipSpace(entry, std::string_view("CONSTRAINT").size());
    if (!readName(entry, pos)) return std::nullopt;
    pos = skipSpace(entry, pos);
    std::string_view rest = entry.substr(pos);
    if (!entryStartsWith(rest, "UNIQUE")) return std::nullopt;
    rest = rest.substr(skipSpace(rest, std::string_view("UNIQUE").size()));
    if (!rest.starts_with('(') || !rest.ends_with(')')) return std::nullopt;
    auto columns = listedColumns(rest);
    // UNIQUE (a, b) makes the pair unique, not a or b alone, so it says nothing about a single
    // column.
    if (columns.size() != 1) return std::nullopt;
    return columns.front();
}

bool isPrimaryKeyEntry(std::string_view entry) {
    if (!entryStartsWith(entry, "PRIMARY")) return false;
    return entryStartsWith(entry.substr(skipSpace(entry, std::string_view("PRIMARY").size())), "KEY");
}

/// CREATE [UNIQUE] INDEX, a name, and later an ON.
bool isIndexDefinition(std::string_view sql) {
    std::size_t pos = skipSpace(sql, 0);
    const std::string text = util::asciiUpper(sql);
    // Matches a keyword in the upper-case copy and moves `pos` past it and the blanks after it; on
    // a mismatch `pos` stays, which makes UNIQUE optional. The same position then serves to read
    // the name from the original text.
    auto word = [&](std::string_view w) {
        if (!entryStartsWith(std::string_view(text).substr(pos), w)) return false;
        pos = skipSpace(text, pos + w.size());
        return true;
    };
    if (!word("CREATE")) return false;
    (void)word("UNIQUE");
    if (!word("INDEX") || !readName(sql, pos)) return false;
    for (auto on = text.find("ON", pos); on != std::string::npos; on = text.find("ON", on + 1)) {
        // ON has to stand alone: the letters inside "icon" or at the start of "online" do not
        // count.
        const bool before = on == 0 || !isWordChar(text[on - 1]);
        const bool after = on + 2 < text.size() && (util::isSpace(text[on + 2]) || text[on + 2] == '`' ||
                                                    text[on + 2] == '"' || text[on + 2] == '[');
        if (before && after) return true;
    }
    return false;
}

/// The default written after " DEFAULT ": to the end of the entry, one enclosing pair of parentheses
/// and the double quotes around it removed; NULL is no default.
std::optional<std::string> entryDefault(std::string_view rest) {
    // The search runs on an upper-case copy, but the value is cut from the original and keeps its
    // case.
    const auto at = util::asciiUpper(rest).find(" DEFAULT ");
    if (at == std::string::npos) return std::nullopt;
    std::string_view value = rest.substr(at + std::string_view(" DEFAULT ").size());
    if (value.starts_with('(')) {
        value.remove_prefix(1);
        if (value.ends_with(')')) value.remove_suffix(1);
    }
    while (!value.empty() && value.front() == '"') value.remove_prefix(1);
    while (!value.empty() && value.back() == '"') value.remove_suffix(1);
    if (util::asciiUpper(value) == "NULL") return std::nullopt;
    return std::string(value);
}

/// A size written in parentheses, when the declared type holds exactly one number:
/// varchar(50) is varchar of length 50. A number written into the name (int8) is no size.
void readTypeAndLength(std::string_view declared, ColumnInfo& info) {
    // The whole declared type stands unless a size is split off below.
    info.typeName = std::string(declared);
    std::size_t count = 0, start = 0, end = 0;
    // Starts at 1 because each step looks at the character before. A run of digits is counted
    // once, at its first digit.
    for (std::size_t i = 1; i < declared.size(); ++i) {
        if (!util::isDigit(declared[i]) || util::isDigit(declared[i - 1])) continue;
        ++count;
        start = i;
        end = i;
        while (end < declared.size() && util::isDigit(declared[end])) ++end;
        i = end;
    }
    // The count is tested first, since without a number `start` is 0 and start - 1 would wrap. In
    // varchar(50) the digits run from 8 to 10 and follow a parenthesis; in int8 the 8 follows a
    // letter.
    if (count != 1 || declared[start - 1] != '(' || end - start > 18) return;
    // Up to 18 digits always fit; the check only keeps a parse failure from ever being read as a size.
    auto length = util::parseInteger(declared.substr(start, end - start), 0, std::numeric_limits<std::int64_t>::max());
    if (!length) return;
    info.length = *length;
    // Cuts before the parenthesis: for varchar(50) that is substr(0, 7), "varchar".
    info.typeName = std::string(declared.substr(0, start - 1));
}

}  // namespace

std::optional<ColumnInfo> parseColumnEntry(std::string_view entry) {
    std::size_t pos = 0;
    auto name = readName(entry, pos);
    if (!name || pos >= entry.size() || !util::isSpace(entry[pos])) return std::nullopt;
    pos = skipSpace(entry, pos);
    const std::size_t typeStart = pos;
    while (pos < entry.size() && isTypeChar(entry[pos])) ++pos;
    if (pos == typeStart) return std::nullopt;

    ColumnInfo info;
    info.name = std::move(*name);
    readTypeAndLength(entry.substr(typeStart, pos - typeStart), info);
    // Keeps the size that typeName may have lost: "varchar(50)" beside "varchar".
    info.fullType = std::string(entry.substr(typeStart, pos - typeStart));
    // Begins right after the type, with the blank still there, so the searches below, which start
    // with a blank, also find the first keyword.
    const std::string_view rest = entry.substr(pos);
    const std::string restUpper = util::asciiUpper(rest);
    info.nullable = restUpper.find(" NOT NULL") == std::string::npos;
    info.unique = restUpper.find(" UNIQUE") != std::string::npos;
    info.primaryKey = restUpper.find(" PRIMARY") != std::string::npos;
    info.defaultValue = entryDefault(rest);
    return info;
}

Result<std::vector<ColumnInfo>> parseStoredColumns(std::string_view tableSql, std::span<const std::string> indexSqls) {
    auto ddl = parseTableDdl(tableSql);
    if (!ddl) return std::unexpected(std::move(ddl.error()));
    // One index text of another shape fails the whole read. Uniqueness is not taken from these
    // definitions: a column under a separate CREATE UNIQUE INDEX is not marked unique by it.
    for (const auto& sql : indexSqls) {
        if (!isIndexDefinition(sql)) return fail(std::string(messages::kInvalidDdl));
    }
    std::vector<ColumnInfo> columns;
    std::vector<std::string> uniqueColumns, keyColumns;
    for (const auto& entry : ddl->entries) {
        // Constraints must be sorted out before parseColumnEntry, which would accept them:
        // "PRIMARY KEY (a)" has the shape of a column PRIMARY of type KEY.
        if (entryStartsWith(entry, "CHECK")) continue;
        if (entryStartsWith(entry, "CONSTRAINT")) {
            if (auto column = uniqueConstraintColumn(entry)) uniqueColumns.push_back(std::move(*column));
        } else if (isPrimaryKeyEntry(entry)) {
            auto listed = listedColumns(entry);
            // Each column of a composite key is marked as a primary key column.
            keyColumns.insert(keyColumns.end(), listed.begin(), listed.end());
        } else if (auto column = parseColumnEntry(entry)) {
            columns.push_back(std::move(*column));
        }
    }
    // Runs after all entries are read, so a constraint's place does not matter. Flags are only
    // raised here, so a UNIQUE or PRIMARY KEY written on the column itself stays.
    for (auto& column : columns) {
        if (std::ranges::find(uniqueColumns, column.name) != uniqueColumns.end()) column.unique = true;
        if (std::ranges::find(keyColumns, column.name) != keyColumns.end()) column.primaryKey = true;
    }
    return columns;
}

}  // namespace db::sqlite
