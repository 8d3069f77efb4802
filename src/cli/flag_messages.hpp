#pragma once

#include <string>
#include <string_view>

namespace cli {

inline constexpr std::string_view kActionUsage = "Action: migrate, rollback, rollback-to, list";
inline constexpr std::string_view kDriverUsage = "Database driver (postgres, mysql, sqlite)";
inline constexpr std::string_view kDsnUsage = "Database connection string";
inline constexpr std::string_view kLogLevelUsage = "Log level: debug, info, warn, error";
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


}  // namespace cli
