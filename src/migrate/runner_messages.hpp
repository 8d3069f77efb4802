/*
 * Supplies the fixed message texts and default settings for migrations, with two helpers that put
 * an offending ID in double quotes. Everything is inline, so several source files can include it
 * and still share one definition.
 */
#pragma once

#include <string>
#include <string_view>

namespace migrate {

inline constexpr std::string_view kRunnerPrefix = "migrator";
inline constexpr std::string_view kNoMigrationDefined = "No migration defined";
inline constexpr std::string_view kMissingId = "Missing ID in migration";
inline constexpr std::string_view kNoLastRun = "Could not find last run migration";
inline constexpr std::string_view kNoRollback = "It's impossible to rollback this migration";
inline constexpr std::string_view kUnknownTarget = "Tried to migrate to an ID that doesn't exist";
inline constexpr std::string_view kReservedId = "SCHEMA_INIT";
// Given kReservedId, the text reads: Reserved migration ID: "SCHEMA_INIT".
inline std::string reservedIdMessage(std::string_view id) { return "Reserved migration ID: \"" + std::string(id) + "\""; }
inline std::string duplicatedIdMessage(std::string_view id) {
    return "Duplicated migration ID: \"" + std::string(id) + "\"";
}

inline constexpr std::string_view kDefaultTrackingTable = "migrations";
inline constexpr std::string_view kDefaultIdColumn = "id";
inline constexpr int kDefaultIdColumnSize = 255;

}  // namespace migrate
