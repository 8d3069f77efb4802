/*
 * Holds the wording of a migration run: progress lines, complaints about missing settings, and the
 * reasons for a stop or a time-out. The constants are views of literals, so they stay valid for
 * the whole program, while the functions build a new string from their argument on each call.
 */
#pragma once

#include <csignal>
#include <string>
#include <string_view>

namespace cli {

inline constexpr std::string_view kTrackingTable = "pakstow_migrations";
inline constexpr std::string_view kStarting = "Starting database migration";
inline constexpr std::string_view kCompleted = "Migration completed successfully";
inline constexpr std::string_view kFailed = "Migration failed";
inline constexpr std::string_view kTrackingInitialized = "Migration tracking table initialized";
inline constexpr std::string_view kDatabaseReady = "Database is ready";
inline constexpr std::string_view kWaitingForDatabase = "Waiting for database...";
inline constexpr std::string_view kRunningMigrations = "Running migrations...";
inline constexpr std::string_view kMigrationsApplied = "✓ All migrations applied successfully";
inline constexpr std::string_view kRollingBackLast = "Rolling back last migration...";
inline constexpr std::string_view kRollingBackTo = "Rolling back to migration...";
inline constexpr std::string_view kRollbackCompleted = "✓ Rollback completed";
inline constexpr std::string_view kAppliedHeader = "Applied migrations:";
// The leading spaces are part of the text and indent the line under its header.
inline constexpr std::string_view kAppliedMark = "  ✓";
inline constexpr std::string_view kAppliedTotal = "Applied migrations";
inline constexpr std::string_view kNoneApplied = "  (no migrations applied yet)";

inline constexpr std::string_view kDriverRequired = "driver is required (set DB_DRIVER or --driver)";
inline constexpr std::string_view kDsnRequired = "DSN is required (set DATABASE_URL or --dsn)";
inline constexpr std::string_view kTargetRequired = "target migration ID required for rollback-to";
// The accepted names are spelled out in the text, so a change to the set of actions must be
// repeated here.
inline std::string unknownAction(std::string_view action) {
    return "unknown action: " + std::string(action) + " (use: migrate, rollback, rollback-to, list)";
}
/// The error of a run that SIGINT or SIGTERM stopped.
inline std::string stoppedBy(int signal) {
    // The first literal is made a std::string because two C strings cannot be joined with +.
    // Signals other than SIGINT and SIGTERM read "interrupted by a signal".
    return std::string("interrupted by ") + (signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "a signal");
}
// The count is inserted as given, so 3 ends the text with "after 3 attempts".
inline std::string readinessTimeout(int attempts) {
    return "timeout waiting for database after " + std::to_string(attempts) + " attempts";
}

}  // namespace cli
