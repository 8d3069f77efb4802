/*
 * Builds the SQL condition that finds rows whose value would not survive a change of column type.
 * converted() writes the value as the new type would hold it, the result is compared with the
 * column itself, and the negated comparison goes to rowsInTheWayCount. Nothing is run here.
 */
#include "db/mysql/value_check.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "db/value_check.hpp"
#include "util/ascii.hpp"

namespace db::mysql {
namespace {

bool isStringType(std::string_view dataType) {
    static constexpr std::array<std::string_view, 14> kStrings = {
        "char",     "varchar", "tinytext", "text",       "mediumtext", "longtext", "enum",
        "set",      "binary",  "varbinary", "tinyblob", "blob",       "mediumblob", "longblob"};
    return std::ranges::find(kStrings, util::asciiLower(dataType)) != kStrings.end();
}

/// The value of `c` as a column of the declared type would hold it; NULL where it would not fit.
std::string converted(const std::string& c, std::string_view declaredType) {
    const std::string type = util::asciiLower(declaredType);
    // For "varchar(20)" the name is "varchar" and the size "20", which gives CAST(c AS CHAR(20)).
    const std::string name = type.substr(0, type.find_first_of(" ("));
    const auto open = type.find('('), close = type.find(')');
    const std::string size = open != std::string::npos && close > open ? type.substr(open + 1, close - open - 1) : "";
    auto within = [&](const char* low, const char* high) {
        // A CASE without ELSE gives NULL, so 300 checked against tinyint becomes NULL and then
        // differs from the column.
        return "CASE WHEN " + c + " BETWEEN " + low + " AND " + high + " THEN CAST(" + c + " AS SIGNED) END";
    };
    if (name == "boolean" || name == "bool" || name == "tinyint") return within("-128", "127");
    if (name == "int" || name == "integer") return within("-2147483648", "2147483647");
    if (name == "bigint") return "CAST(" + c + " AS SIGNED)";
    if (name == "float") return "CAST(" + c + " AS FLOAT)";
    if (name == "double") return "CAST(" + c + " AS DOUBLE)";
    if (name == "varchar" || name == "char") return "CAST(" + c + " AS CHAR(" + size + "))";
    // text holds 65535 bytes.
    if (name == "text") return "CASE WHEN OCTET_LENGTH(" + c + ") <= 65535 THEN CAST(" + c + " AS CHAR) END";
    if (name == "datetime") return "CAST(" + c + " AS DATETIME(" + (size.empty() ? "0" : size) + "))";
    // A type not handled above leaves the value as it is; it then equals itself, and only the NOT
    // NULL test can count a row.
    return c;
}

/// Equal as text: the same number of characters and the same bytes, trailing spaces included.
std::string sameText(const std::string& a, const std::string& b) {
    return "CHAR_LENGTH(" + a + ") <=> CHAR_LENGTH(" + b + ") AND CAST(CONVERT(" + a +
           " USING utf8mb4) AS BINARY) <=> CAST(CONVERT(" + b + " USING utf8mb4) AS BINARY)";
}

}  // namespace

Statement changedValuesCount(const Syntax& syntax, const TableSpec& table, const ColumnSpec& column,
                             const ColumnInfo& reported) {
    const std::string c = syntax.quoteIdentifier(column.name);
    const std::string value = converted(c, column.declaredType);
    std::string survives;
    // The NOT below encloses this test too, so a NULL in a NOT NULL column makes the whole
    // condition false and the row is counted.
    if (column.notNull) survives = c + " IS NOT NULL AND ";
    if (isStringType(reported.typeName.value_or(""))) {
        // The converted value may be a number, so it is cast back to text: '007' turned into 7
        // reads '7' and counts as changed.
        survives += sameText("CAST(" + value + " AS CHAR)", c);
    } else {
        // The <=> operator treats two NULLs as equal, so a NULL in a nullable column survives, and
        // it never yields NULL itself, which NOT would pass on and leave the row uncounted.
        survives += value + " <=> " + c;
    }
    return rowsInTheWayCount(syntax, table, column, "NOT (" + survives + ")");
}

}  // namespace db::mysql
