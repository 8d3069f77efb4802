#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/// The access layer's own texts that more than one dialect reports.
namespace db::messages {

inline constexpr std::string_view kInvalidDb = "invalid db";
inline constexpr std::string_view kFieldNotFound = "failed to look up field with name: ";
inline constexpr std::string_view kIndexNotFound = "failed to create index with name ";
inline constexpr std::string_view kInitializeFailed = "failed to initialize database, got error ";
/// A count(*) answer that is no number; the parser's own text follows.
inline constexpr std::string_view kUnreadableCount = "reading the count";
/// What a column is brought to: "column registries.upstream_url to varchar(512) NOT NULL".
inline std::string columnTarget(std::string_view table, std::string_view column, std::string_view type, bool notNull) {
    return "column " + std::string(table) + "." + std::string(column) + " to " + std::string(type) +
           (notNull ? " NOT NULL" : "");
}
/// The rows of one column that stand in the way of its rewrite, each rule counted apart: NULLs bound
/// for NOT NULL, and values that `type` would not keep unaltered. `target` is columnTarget's text.
inline std::string rowsInTheWay(std::string_view target, std::string_view type, std::int64_t nulls,
                                std::int64_t changed) {
    std::string out = std::string(target) + ": ";
    if (nulls > 0) out += nulls == 1 ? "1 row holds NULL" : std::to_string(nulls) + " rows hold NULL";
    if (nulls > 0 && changed > 0) out += " and ";
    if (changed > 0) {
        out += changed == 1 ? "1 row holds a value that " : std::to_string(changed) + " rows hold values that ";
        out += std::string(type) + " would not keep unaltered";
    }
    return out;
}
/// The rewrite refused before anything of its columns changed; `columns` are rowsInTheWay's texts
/// joined by "; ".
inline std::string valuesWouldChange(std::string_view columns) {
    return "cannot bring " + std::string(columns) + "; change or move those values, then run the same command again";
}
/// The context of a failed check of the values a rewrite would change; `targets` are columnTarget's
/// texts joined by " and ", and the server's error follows.
inline std::string valueCheckFailed(std::string_view targets) { return "cannot bring " + std::string(targets); }
/// A ping once the run's time-out has passed.
inline constexpr std::string_view kDeadlineExceeded = "context deadline exceeded";
/// A statement after the action's connection was lost; the words of that loss follow.
inline constexpr std::string_view kLostEarlier = "connection lost earlier in this action";
/// A held connection found closed, where nothing said why.
inline constexpr std::string_view kConnectionClosed = "the connection was closed";

/// The name a session of ours shows on the server, where the connection string gives none.
inline constexpr std::string_view kProgramName = "pakstow-migrate";

// Choosing and loading the dialect of a driver.
inline std::string unsupportedDriver(std::string_view driver) { return "unsupported driver: " + std::string(driver); }
inline std::string moduleMissing(std::string_view driver, std::string_view module, std::string_view package) {
    return "the " + std::string(driver) + " driver needs the module " + std::string(module) +
           ", which is not installed (install the package " + std::string(package) + ")";
}
inline std::string moduleUnloadable(std::string_view path, std::string_view reason) {
    return "cannot load the module " + std::string(path) + ": " + std::string(reason);
}
inline std::string moduleMismatch(std::string_view path, int found, int expected) {
    return "the module " + std::string(path) + " speaks interface version " + std::to_string(found) + ", not " +
           std::to_string(expected) + " (install the same version of the tool and its modules)";
}
inline constexpr std::string_view kNoExecutablePath = "cannot find the tool's own executable";

}  // namespace db::messages
