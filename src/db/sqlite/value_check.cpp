#include "db/sqlite/value_check.hpp"

#include <string>

#include "db/value_check.hpp"
#include "util/ascii.hpp"

namespace db::sqlite {
namespace {

/// The type affinity of a declared type, by SQLite's rules in their order.
enum class Affinity { Integer, Text, Blob, Real, Numeric };

Affinity affinityOf(std::string_view declaredType) {
    const std::string type = util::asciiUpper(declaredType);
    auto has = [&](std::string_view part) { return type.find(part) != std::string::npos; };
    if (has("INT")) return Affinity::Integer;
    if (has("CHAR") || has("CLOB") || has("TEXT")) return Affinity::Text;
    if (has("BLOB") || type.empty()) return Affinity::Blob;
    if (has("REAL") || has("FLOA") || has("DOUB")) return Affinity::Real;
    return Affinity::Numeric;
}

/// Holds for a value of `c` that the affinity changes into something that, cast back to the value's
/// storage class, differs from it. `+c` has no affinity of its own: compared with a numeric cast, a text
/// is converted exactly when it reads as a number in full, as the copy into a numeric column converts
/// it; compared with a text, nothing converts it; and COLLATE BINARY compares bytes whatever the
/// column's own collation.
std::string changedByAffinity(const std::string& c, Affinity affinity) {
    const std::string plain = "+" + c;
    const std::string readsAsNumber = "typeof(" + c + ") = 'text' AND " + plain + " = CAST(" + c + " AS NUMERIC)";
    const std::string real = "CAST(" + c + " AS REAL)";
    switch (affinity) {
    case Affinity::Integer:
    case Affinity::Numeric:
        // The copy holds the integer when the text reads as one, or as a real with an integer value
        // strictly between -2^63 and 2^63-1, else the real: the text survives when it is that
        // number's own spelling.
        return readsAsNumber + " AND NOT (" + plain + " = CAST(CAST(" + c + " AS INTEGER) AS TEXT) COLLATE BINARY OR (" +
               plain + " = CAST(" + real + " AS TEXT) COLLATE BINARY AND NOT (" + real + " = CAST(" + real +
               " AS INTEGER) AND " + real + " > -9223372036854775808)))";
    case Affinity::Real:
        return "CASE typeof(" + c + ") WHEN 'text' THEN " + plain + " = CAST(" + c + " AS NUMERIC) AND CAST(" + real +
               " AS TEXT) <> " + plain + " COLLATE BINARY WHEN 'integer' THEN CAST(" + real + " AS INTEGER) <> " +
               plain + " ELSE 0 END";
    case Affinity::Text:
        return "typeof(" + c + ") = 'real' AND CAST(CAST(" + c + " AS TEXT) AS REAL) <> " + plain;
    case Affinity::Blob: return "";
    }
    return "";
}

}  // namespace

std::optional<Statement> changedValuesCount(const Syntax& syntax, const TableSpec& table, const ColumnSpec& column) {
    const std::string c = syntax.quoteIdentifier(column.name);
    std::string inTheWay = changedByAffinity(c, affinityOf(column.declaredType));
    if (column.notNull) inTheWay = c + " IS NULL" + (inTheWay.empty() ? "" : " OR " + inTheWay);
    if (inTheWay.empty()) return std::nullopt;
    return rowsInTheWayCount(syntax, table, column, inTheWay);
}

}  // namespace db::sqlite
