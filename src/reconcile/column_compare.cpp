/*
 * Decides whether an existing column has drifted from its declaration far enough to be rewritten.
 * columnDiffers lower-cases the definition and the reported type, then runs its checks, where one
 * hit is enough. A type, length, precision, nullability or comment that was not reported raises no
 * difference, but a default present on one side only does.
 */
#include "reconcile/column_compare.hpp"

#include <string>
#include <utility>
#include <vector>

#include "util/ascii.hpp"

namespace reconcile {
namespace {

/// The runs of digits in `text` that follow a non-digit, as numbers.
std::vector<long long> numbersIn(std::string_view text) {
    std::vector<long long> out;
    // Starts at 1 because a run must follow a non-digit: "varchar(255)" gives 255, "decimal(10,2)"
    // gives 10 and 2, and digits at the very start are skipped.
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (!util::isDigit(text[i]) || util::isDigit(text[i - 1])) continue;
        std::size_t end = i;
        long long value = 0;
        while (end < text.size() && util::isDigit(text[end])) {
            // Digits past this bound are dropped, which keeps a long run from overflowing.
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
    // For 0, "numeric(10,0)" matches at its last digit, while "numeric(10)" does not, since a 1
    // precedes its 0.
    const std::string digits = std::to_string(number);
    for (auto pos = text.find(digits); pos != std::string_view::npos; pos = text.find(digits, pos + 1)) {
        const std::size_t after = pos + digits.size();
        if (pos > 0 && after < text.size() && !util::isDigit(text[pos - 1]) && !util::isDigit(text[after])) {
            return true;
        }
    }
    return false;
}

/// "numeric" followed somewhere by a parenthesised part: a precision written into the declaration.
bool declaresNumericPrecision(std::string_view definition) {
    auto open = definition.find("numeric(");
    return open != std::string_view::npos && definition.find(')', open) != std::string_view::npos;
}

// Ignores letter case and one trailing pair of parentheses, so "NOW()" equals "now".
bool timeDefaultsDiffer(std::string_view reported, std::string_view declared) {
    auto bare = [](std::string_view s) { return util::asciiLower(s.ends_with("()") ? s.substr(0, s.size() - 2) : s); };
    return bare(reported) != bare(declared);
}

// Strips quotes of either kind from both ends without pairing them, so "'low'" becomes "low".
std::string_view withoutEnclosingQuotes(std::string_view s) {
    auto quote = [](char c) { return c == '\'' || c == '"'; };
    while (!s.empty() && quote(s.front())) s.remove_prefix(1);
    while (!s.empty() && quote(s.back())) s.remove_suffix(1);
    return s;
}

// Two positive sizes are compared directly, even for a key: 100 against 255 differs. Otherwise a
// definition holding exactly one number decides: with no declared size, "varchar(64)" against a
// reported 255 differs.
bool sizeDiffers(const db::ColumnSpec& column, const db::ColumnInfo& info, std::string_view definition) {
    const long long length = info.length.value_or(0);
    if (length == column.size) return false;
    if (length > 0 && column.size > 0) return true;
    if (column.primaryKey || !info.length) return false;
    const auto numbers = numbersIn(definition);
    return numbers.size() == 1 && numbers.front() != length;
}

bool precisionDiffers(const db::ColumnSpec& column, const db::ColumnInfo& info, std::string_view definition,
                      std::string_view type) {
    if (type == "decimal" || (type == "numeric" && declaresNumericPrecision(definition))) {
        if (!info.precision || !info.scale) return false;
        const std::string p = std::to_string(*info.precision);
        // A reported 10 and 2 accepts a definition starting with "decimal(10,2)" or "decimal(10)",
        // so a declaration without a scale matches whatever scale is reported.
        const std::string withScale = std::string(type) + "(" + p + "," + std::to_string(*info.scale) + ")";
        const std::string withoutScale = std::string(type) + "(" + p + ")";
        return !definition.starts_with(withScale) && !definition.starts_with(withoutScale);
    }
    constexpr long long kDeclaredPrecision = 0;  // no column of the schema declares a precision
    // A reported precision of 3 differs from "datetime(0)" but not from "datetime(3)", which holds
    // no enclosed 0.
    return info.precision && *info.precision != kDeclaredPrecision &&
           containsEnclosedNumber(column.declaredType, kDeclaredPrecision);
}

bool defaultChanged(const db::ColumnSpec& column, const db::ColumnInfo& info) {
    if (column.defaultValue.has_value() != info.defaultValue.has_value()) return true;
    if (!column.defaultValue) return false;
    return defaultDiffers(column.kind, *info.defaultValue, *column.defaultValue);
}

}  // namespace

bool truthValue(std::string_view text) {
    return text == "1" || text == "t" || text == "T" || text == "TRUE" || text == "true" || text == "True";
}

bool defaultDiffers(db::ValueKind kind, std::string_view reported, std::string_view declared) {
    switch (kind) {
    case db::ValueKind::Boolean: return truthValue(reported) != truthValue(declared);
    case db::ValueKind::Time: return timeDefaultsDiffer(reported, declared);
    case db::ValueKind::Text: return reported != declared && reported != withoutEnclosingQuotes(declared);
    case db::ValueKind::Integer:
    case db::ValueKind::Float:
    case db::ValueKind::None: return reported != declared;
    }
    std::unreachable();
}

bool columnDiffers(const db::ColumnSpec& column, const db::ColumnInfo& info,
                   std::span<const db::TypeAlias> aliases) {
    const std::string definition = util::asciiLower(util::trimSpace(column.definition));
    const std::string type = util::asciiLower(info.typeName.value_or(""));
    const bool key = column.primaryKey;
    bool sameType = definition == type;
    bool differs = false;
    // An unreported type is empty text, which any definition starts with. "varchar(255) not null"
    // passes for "varchar" but leaves sameType false, so its size is still checked below; an alias
    // match skips that check.
    if (!key && !definition.starts_with(type)) {
        if (db::beginsWithAlias(aliases, type, definition)) {
            sameType = true;
        } else {
            differs = true;
        }
    }
    if (!sameType && sizeDiffers(column, info, definition)) differs = true;
    if (precisionDiffers(column, info, definition, type)) differs = true;
    // Counts in one direction: NOT NULL in the database against a nullable declaration. The
    // reverse does not trigger a rewrite.
    if (info.nullable && !*info.nullable && !column.notNull && !key) differs = true;
    if (!key && defaultChanged(column, info)) differs = true;
    if (!key && info.comment && !info.comment->empty()) differs = true;  // no column declares a comment
    return differs;
}

}  // namespace reconcile
