/*
 * Keeps the runner's wording in one place, as constants and as two functions that insert an ID.
 * The runner wraps these texts with kRunnerPrefix when it reports them.
 */
#pragma once

#include <string>
#include <string_view>

/// Every text the migration runner reports of its own.
namespace migrate {

inline constexpr std::string_view kRunnerPrefix = "migrator";
inline constexpr std::string_view kNoMigrationDefined = "No migration defined";
inline constexpr std::string_view kMissingId = "Missing ID in migration";
inline constexpr std::string_view kNoLastRun = "Could not find last run migration";
inline constexpr std::string_view kNoRollback = "It's impossible to rollback this migration";
inline constexpr std::string_view kUnknownTarget = "Tried to migrate to an ID that doesn't exist";
// Not a message but an ID: ApplyPending refuses any step that carries it.
inline constexpr std::string_view kReservedId = "SCHEMA_INIT";
// The ID is inserted as it stands, without escaping: SCHEMA_INIT gives Reserved migration ID:
// "SCHEMA_INIT".
inline std::string reservedIdMessage(std::string_view id) { return "Reserved migration ID: \"" + std::string(id) + "\""; }
inline std::string duplicatedIdMessage(std::string_view id) {
    return "Duplicated migration ID: \"" + std::string(id) + "\"";
}

}  // namespace migrate
