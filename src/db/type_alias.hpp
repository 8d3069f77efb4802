#pragma once

#include <span>
#include <string_view>

namespace db {

/// A declared type name that counts as the same type as the name a database reports: a
/// declaration that begins with `declared` needs no rewrite for a column reported as `reported`.
struct TypeAlias {
    std::string_view reported;
    std::string_view declared;
};

/// The declared names that count as the same type as `reportedType`; one at most.
std::span<const std::string_view> aliasesOf(std::span<const TypeAlias> aliases, std::string_view reportedType);

/// Whether `text` begins with one of the aliases of `reportedType`.
bool beginsWithAlias(std::span<const TypeAlias> aliases, std::string_view reportedType, std::string_view text);

/// Whether a column of the reported type can keep it for the declared type `target`.
bool keepsType(std::span<const TypeAlias> aliases, std::string_view reportedType, std::string_view target);

}  // namespace db
