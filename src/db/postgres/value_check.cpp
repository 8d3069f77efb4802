#include "db/postgres/value_check.hpp"

#include <vector>

#include "db/value_check.hpp"

namespace db::postgres {
namespace {

/// How many `:` a JSON text holds, read as the characters they stand for. Outside strings a valid
/// document has exactly one per object member, so two spellings of the same document differ in it
/// only by the members one of them lacks. A `\u003a` escape stands for a colon: counted once the
/// escaped backslashes (`\\`, taken left to right as the parser does) are out of the way. E'...'
/// keeps the backslashes whatever standard_conforming_strings says.
std::string colonCount(const std::string& text) {
    const std::string unescaped = "replace(" + text + R"(, E'\\\\', ''))";
    return "(octet_length(" + text + ") - octet_length(replace(" + text + ", ':', '')) + CASE WHEN strpos(" + text +
           ", 'u003') = 0 THEN 0 ELSE (octet_length(" + unescaped + ") - octet_length(replace(replace(" + unescaped +
           R"(, E'\\u003a', ''), E'\\u003A', ''))) / 6 END))";
}

/// The same count for jsonb's own text, which never escapes a colon; one conversion per row.
std::string jsonbColonCount(const std::string& document) {
    return "(cardinality(string_to_array((" + document + ")::text, ':')) - 1)";
}

}  // namespace

Statement changedValuesCount(const Syntax& syntax, const TableSpec& table, const ColumnSpec& column,
                             const ColumnInfo& reported, Conversion conversion, bool becomesNotNull) {
    const std::string c = syntax.quoteIdentifier(column.name);
    const std::string via = conversion == Conversion::CastThroughInt ? "::int" : "";
    const std::string converted = c + via + "::" + column.declaredType;
    std::vector<std::string> survives;
    if (becomesNotNull) survives.push_back(c + " IS NOT NULL");
    if (conversion != Conversion::None && column.declaredType == "jsonb") {
        // jsonb keeps what a document means, not its spelling: only a duplicate key loses a member, and
        // with it that member's colon. Both counts are plain string work on one conversion per row.
        const std::string text = c + "::text";
        survives.push_back("(" + text + " IS NULL OR " + colonCount(text) + " = " + jsonbColonCount(converted) + ")");
    } else if (conversion != Conversion::None) {
        const std::string back = reported.fullType.value_or(reported.typeName.value_or("text"));
        survives.push_back("(" + converted + ")" + via + "::" + back + " IS NOT DISTINCT FROM " + c);
    }
    std::string condition;
    for (const auto& s : survives) condition += (condition.empty() ? "" : " AND ") + s;
    return rowsInTheWayCount(syntax, table, column, "NOT (" + condition + ")");
}

}  // namespace db::postgres
