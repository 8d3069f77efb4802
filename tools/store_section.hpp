#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tools {

/// The part of README.md generated from the tool's own table models: the diagram of the store's tables
/// and the tracking table with their PostgreSQL types, and the table of seeded registries.
std::string storeSection();

/// The generated part of `readme`, between its two marker lines; nothing when a marker is missing.
std::optional<std::string_view> generatedPart(std::string_view readme);

/// `readme` with `part` in place of its generated part; nothing when a marker is missing.
std::optional<std::string> replaceGeneratedPart(std::string_view readme, std::string_view part);

}  // namespace tools
