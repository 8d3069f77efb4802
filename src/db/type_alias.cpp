/*
 * Decides whether a column's reported type already satisfies a declared one, using a table of
 * aliases that the caller passes in. keepsType first compares the two names and then falls back to
 * the aliases.
 */
#include "db/type_alias.hpp"

#include <algorithm>

#include "util/ascii.hpp"

namespace db {

std::span<const std::string_view> aliasesOf(std::span<const TypeAlias> aliases, std::string_view reportedType) {
    // The span points into the table entry itself.
    for (const TypeAlias& alias : aliases) {
        // The first exact, case-sensitive match wins, and later entries for the same reported type
        // are not looked at. The result is valid only while the caller's table lives.
        if (alias.reported == reportedType) return {&alias.declared, 1};
    }
    return {};
}

bool beginsWithAlias(std::span<const TypeAlias> aliases, std::string_view reportedType, std::string_view text) {
    return std::ranges::any_of(aliasesOf(aliases, reportedType),
                               [&](std::string_view alias) { return text.starts_with(alias); });
}

bool keepsType(std::span<const TypeAlias> aliases, std::string_view reportedType, std::string_view target) {
    // This comparison ignores ASCII case, while the alias lookup below does not.
    if (util::asciiLower(reportedType) == util::asciiLower(target)) return true;
    return beginsWithAlias(aliases, reportedType, target);
}

}  // namespace db
