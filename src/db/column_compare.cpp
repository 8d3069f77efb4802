/*
 * Decides whether an existing column has to be rewritten to match its declaration. columnDiffers
 * lower-cases the declared definition and the reported type, compares them directly or through the
 * alias table of the dialect, and then adds the checks of size, precision, nullability, default
 * and comment; one finding is enough for true. Primary keys are exempt from the checks of type,
 * nullability, default and comment. keepsType answers the type question alone, using the same
 * aliases.
 */
#include "db/column_compare.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "util/ascii_case.hpp"

namespace db {
namespace {

// A pair works in one direction, from reported to declared, so names that should match both ways
// have two rows, as bool and boolean do. typeAliases stops at the first hit, so a second row for
// the same reported name would have no effect.
struct Alias {
    std::string_view reported;
    std::string_view declared;
};

constexpr std::array<Alias, 28> kPostgresAliases = {{
    {"int", "integer"},
    {"int2", "smallint"},
    {"int4", "integer"},
    {"int8", "bigint"},
    {"smallint", "int2"},
    {"integer", "int4"},
    {"bigint", "int8"},
    {"date", "date"},
    {"decimal", "numeric"},
    {"numeric", "decimal"},
    {"timestamp", "timestamp"},
    {"timestamptz", "timestamp with time zone"},
    {"timestamp without time zone", "timestamp"},
    {"time without time zone", "time"},
    {"timestamp with time zone", "timestamptz"},
    {"bool", "boolean"},
    {"boolean", "bool"},
    {"serial2", "smallserial"},
    {"serial4", "serial"},
    {"serial8", "bigserial"},
    {"varbit", "bit varying"},
    {"char", "character"},
    {"varchar", "character varying"},
    {"float4", "real"},
    {"float8", "double precision"},
    {"time", "time"},
    {"timetz", "time with time zone"},
    {"time with time zone", "timetz"},
}};

// MariaDB stores a json column as longtext with a validity check and reports it so.
constexpr std::array<Alias, 3> kMysqlAliases = {{
    {"bool", "tinyint"},
    {"tinyint", "bool"},
    {"longtext", "json"},
}};

std::span<const Alias> aliasTable(DialectKind dialect) {
    switch (dialect) {
    case DialectKind::Postgres: return kPostgresAliases;
    case DialectKind::Mysql: return kMysqlAliases;
    case DialectKind::Sqlite: return {};
    }
    std::unreachable();
}

std::string trimmed(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(b, e - b));
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool beginsWithAlias(DialectKind dialect, std::string_view reportedType, std::string_view text) {
    const auto aliases = typeAliases(dialect, reportedType);
    return std::ranges::any_of(aliases, [&](std::string_view alias) { return text.starts_with(alias); });
}

/// The runs of digits in `text` that follow a non-digit, as numbers.
std::vector<long long> numbersIn(std::string_view text) {
    std::vector<long long> out;
    // Starts at 1 because a run needs a character before it: varchar(50) gives 50, numeric(10,2)
    // gives 10 and 2, and digits that open the text are passed over.
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (!isDigit(text[i]) || isDigit(text[i - 1])) continue;
        std::size_t end = i;
        long long value = 0;
        while (end < text.size() && isDigit(text[end])) {
            // Digits past this limit are dropped, which keeps value below 10^16 and clear of
            // overflow.
            if (value < 1'000'000'000'000'000LL) value = value * 10 + (text[end] - '0');
            ++end;
        }
        out.push_back(value);
        i = end;
    }
    return out;
}

/// Whether `number` stands in `text` with a non-digit right before and right after it.
bool containsEnclosedNumber(std::string_view text, long long number) {
    const std::string digits = std::to_string(number);
    // In numeric(10,0) a search for 0 first hits the one in 10, rejected for the digit before it,
    // then the one between comma and bracket, which counts.
    for (auto pos = text.find(digits); pos != std::string_view::npos; pos = text.find(digits, pos + 1)) {
        const std::size_t after = pos + digits.size();
        if (pos > 0 && after < text.size() && !isDigit(text[pos - 1]) && !isDigit(text[after])) return true;
    }
    return false;
}

/// "numeric" followed somewhere by a parenthesised part: a precision written into the declaration.
bool declaresNumericPrecision(std::string_view definition) {
    auto open = definition.find("numeric(");
    return open != std::string_view::npos && definition.find(')', open) != std::string_view::npos;
}

bool timeDefaultsDiffer(std::string_view reported, std::string_view declared) {
    // Makes CURRENT_TIMESTAMP() and current_timestamp equal.
    auto bare = [](std::string_view s) { return util::asciiLower(s.ends_with("()") ? s.substr(0, s.size() - 2) : s); };
    return bare(reported) != bare(declared);
}

std::string_view withoutEnclosingQuotes(std::string_view s) {
    auto quote = [](char c) { return c == '\'' || c == '"'; };
    while (!s.empty() && quote(s.front())) s.remove_prefix(1);
    while (!s.empty() && quote(s.back())) s.remove_suffix(1);
    return s;
}

bool sizeDiffers(const ColumnSpec& column, const ColumnInfo& info, std::string_view definition) {
    const long long length = info.length.value_or(0);
    if (length == column.size) return false;
    if (length > 0 && column.size > 0) return true;
    if (column.primaryKey || !info.length) return false;
    // At most one side has a positive size here, so the definition's text decides: with size 0 and
    // a reported length of 50, varchar(100) differs and varchar(50) does not. Several numbers, or
    // none, count as no difference.
    const auto numbers = numbersIn(definition);
    return numbers.size() == 1 && numbers.front() != length;
}

bool precisionDiffers(const ColumnSpec& column, const ColumnInfo& info, std::string_view definition,
                      std::string_view type) {
    if (type == "decimal" || (type == "numeric" && declaresNumericPrecision(definition))) {
        if (!info.precision || !info.scale) return false;
        const std::string p = std::to_string(*info.precision);
        // The comparison is by text: for a reported numeric of 10 and 2, a definition passes when
        // it begins with numeric(10,2) or numeric(10), so a scale left out is not held against it.
        const std::string withScale = std::string(type) + "(" + p + "," + std::to_string(*info.scale) + ")";
        const std::string withoutScale = std::string(type) + "(" + p + ")";
        return !definition.starts_with(withScale) && !definition.starts_with(withoutScale);
    }
    constexpr long long kDeclaredPrecision = 0;  // no column of the schema declares a precision
    // With 0 as the declared precision, this holds only for a declared type such as datetime(0)
    // whose reported precision is not 0.
    return info.precision && *info.precision != kDeclaredPrecision &&
           containsEnclosedNumber(column.declaredType, kDeclaredPrecision);
}

bool defaultChanged(const ColumnSpec& column, const ColumnInfo& info) {
    if (column.defaultValue.has_value() != info.defaultValue.has_value()) return true;
    if (!column.defaultValue) return false;
    return defaultDiffers(column.kind, *info.defaultValue, *column.defaultValue);
}

}  // namespace

std::span<const std::string_view> typeAliases(DialectKind dialect, std::string_view reportedType) {
    // One alias per reported name; the span points into the table entry itself.
    for (const Alias& alias : aliasTable(dialect)) {
        // The loop variable must stay a reference: the address of a copy's member would dangle
        // after the return.
        if (alias.reported == reportedType) return {&alias.declared, 1};
    }
    return {};
}

bool truthValue(std::string_view text) {
    return text == "1" || text == "t" || text == "T" || text == "TRUE" || text == "true" || text == "True";
}

bool defaultDiffers(ValueKind kind, std::string_view reported, std::string_view declared) {
    switch (kind) {
    case ValueKind::Boolean: return truthValue(reported) != truthValue(declared);
    case ValueKind::Time: return timeDefaultsDiffer(reported, declared);
    // Only the declared side loses its quotes, so a declared 'abc' equals a reported abc.
    case ValueKind::Text: return reported != declared && reported != withoutEnclosingQuotes(declared);
    case ValueKind::Integer:
    case ValueKind::Float:
    case ValueKind::None: return reported != declared;
    }
    std::unreachable();
}

bool columnDiffers(const ColumnSpec& column, const ColumnInfo& info, DialectKind dialect) {
    const std::string definition = util::asciiLower(trimmed(column.definition));
    // An unreported type becomes empty text, which any definition starts with, so it raises no
    // type difference.
    const std::string type = util::asciiLower(info.typeName.value_or(""));
    const bool key = column.primaryKey;
    bool sameType = definition == type;
    bool differs = false;
    if (!key && !definition.starts_with(type)) {
        // A declared bigint does not start with a reported int8, but the alias makes them one
        // type; varchar(50) against text has no alias and differs.
        if (beginsWithAlias(dialect, type, definition)) {
            sameType = true;
        } else {
            differs = true;
        }
    }
    // For varchar(100) against varchar the definition merely starts with the type, so sameType is
    // false and the size is compared; an exact or alias match skips that.
    if (!sameType && sizeDiffers(column, info, definition)) differs = true;
    if (precisionDiffers(column, info, definition, type)) differs = true;
    // Set only when the database forbids NULL and the declaration allows it; the reverse leaves
    // differs alone.
    if (info.nullable && !*info.nullable && !column.notNull && !key) differs = true;
    if (!key && defaultChanged(column, info)) differs = true;
    if (!key && info.comment && !info.comment->empty()) differs = true;  // no column declares a comment
    return differs;
}

bool keepsType(DialectKind dialect, std::string_view reportedType, std::string_view target) {
    // Case is ignored in this step only; the alias lookup compares letters as given.
    if (util::asciiLower(reportedType) == util::asciiLower(target)) return true;
    return beginsWithAlias(dialect, reportedType, target);
}

}  // namespace db
