#include "db/postgres/value_check.hpp"

#include <vector>

#include "db/value_check.hpp"

namespace db::postgres {
namespace {

/// How many values a JSON document holds, each object member and array element counted, nested
/// ones included. Read as json it keeps every duplicate key; read as jsonb only the last of each.
std::string documentSize(const std::string& document, std::string_view json) {
    const std::string j(json);
    return "(WITH RECURSIVE n(v) AS (SELECT " + document + " UNION ALL SELECT e.value FROM n, LATERAL (SELECT value "
           "FROM " + j + "_each(CASE WHEN " + j + "_typeof(n.v) = 'object' THEN n.v END) UNION ALL SELECT value FROM " +
           j + "_array_elements(CASE WHEN " + j + "_typeof(n.v) = 'array' THEN n.v END)) AS e) SELECT count(*) FROM n)";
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
        // jsonb keeps what a document means, not its spelling: only a duplicate key loses a value. A
        // document already written as jsonb writes it has none, and skips the slower count.
        survives.push_back("CASE WHEN (" + converted + ")::text = " + c + "::text THEN true ELSE " +
                           documentSize(c + "::text::json", "json") + " = " + documentSize(converted, "jsonb") + " END");
    } else if (conversion != Conversion::None) {
        const std::string back = reported.fullType.value_or(reported.typeName.value_or("text"));
        survives.push_back("(" + converted + ")" + via + "::" + back + " IS NOT DISTINCT FROM " + c);
    }
    std::string condition;
    for (const auto& s : survives) condition += (condition.empty() ? "" : " AND ") + s;
    return rowsInTheWayCount(syntax, table, column, "NOT (" + condition + ")");
}

}  // namespace db::postgres
