#pragma once

#include <csignal>
#include <string>
#include <string_view>

#include "cli/config.hpp"
#include "cli/console_log.hpp"
#include "util/choice.hpp"

/// Every text the front end writes: usage, flag errors, progress and failures of the run.
namespace cli {

// Flags and their usage.
inline std::string actionUsage() { return "Action: " + util::joinWords(kActions, ", "); }
inline constexpr std::string_view kDriverUsage = "Database driver (postgres, mysql, sqlite)";
inline constexpr std::string_view kDsnUsage = "Database connection string";
inline std::string logLevelUsage() { return "Log level: " + util::listWords(kLogLevels, ", "); }
inline constexpr std::string_view kTargetUsage = "Target migration ID (for rollback-to)";
inline constexpr std::string_view kTimeoutUsage = "Migration timeout";

/// The reason given for any --timeout value that is not a time span.
inline constexpr std::string_view kFlagParseError = "parse error";

inline std::string usageHeader(std::string_view program) { return "Usage of " + std::string(program) + ":\n"; }
/// `defaultValue` is already written as it is shown: quoted for text, plain for a time span.
inline std::string usageDefault(std::string_view defaultValue) {
    return " (default " + std::string(defaultValue) + ")";
}

inline std::string flagNotDefined(std::string_view name) {
    return "flag provided but not defined: -" + std::string(name) + "\n";
}
inline std::string flagNeedsArgument(std::string_view name) {
    return "flag needs an argument: -" + std::string(name) + "\n";
}
inline std::string badFlagSyntax(std::string_view argument) { return "bad flag syntax: " + std::string(argument) + "\n"; }
/// `quotedValue` is the value already in double quotes.
inline std::string invalidFlagValue(std::string_view quotedValue, std::string_view name, std::string_view reason) {
    return "invalid value " + std::string(quotedValue) + " for flag -" + std::string(name) + ": " +
           std::string(reason) + "\n";
}

// The run.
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
inline constexpr std::string_view kAppliedMark = "  ✓";
inline constexpr std::string_view kAppliedTotal = "Applied migrations";
inline constexpr std::string_view kNoneApplied = "  (no migrations applied yet)";

inline constexpr std::string_view kDriverRequired = "driver is required (set DB_DRIVER or --driver)";
inline constexpr std::string_view kDsnRequired = "DSN is required (set DATABASE_URL or --dsn)";
inline constexpr std::string_view kTargetRequired = "target migration ID required for rollback-to";
inline std::string unknownAction(std::string_view action) {
    return "unknown action: " + std::string(action) + " (use: " + util::joinWords(kActions, ", ") + ")";
}
/// The error of a run that SIGINT or SIGTERM stopped.
inline std::string stoppedBy(int signal) {
    return std::string("interrupted by ") + (signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "a signal");
}
inline std::string readinessTimeout(int attempts) {
    return "timeout waiting for database after " + std::to_string(attempts) + " attempts";
}

// What the run was doing when it failed: the contexts in front of the error underneath.
inline constexpr std::string_view kConnectFailed = "failed to connect to database";
inline constexpr std::string_view kPoolFailed = "failed to get connection pool";
inline constexpr std::string_view kNotReady = "database not ready";
inline constexpr std::string_view kMigrateFailed = "migration failed";
inline constexpr std::string_view kRollbackFailed = "rollback failed";
inline std::string rollbackToFailed(std::string_view targetId) {
    return "rollback to " + std::string(targetId) + " failed";
}
inline constexpr std::string_view kListFailed = "failed to list migrations";

// The console log itself.
/// Written to standard error when a console line cannot be written.
inline std::string logWriteFailed(std::string_view reason) {
    return "console log: could not write event: " + std::string(reason) + "\n";
}
/// The reason when the stream gives none.
inline constexpr std::string_view kUnknownWriteError = "write failed";

}  // namespace cli
