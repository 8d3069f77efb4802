#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace cli {

/// The table that records the applied migrations.
inline constexpr std::string_view kTrackingTable = "pakstow_migrations";

/// What --action accepts, in the order the usage lists it.
inline constexpr std::string_view kActions[] = {"migrate", "rollback", "rollback-to", "list"};

/// The run configuration, filled once from flags and environment.
struct MigrationConfig {
    std::string Driver;
    std::string DSN;
    std::chrono::nanoseconds Timeout{std::chrono::minutes{10}};
    std::string Action{"migrate"};
    std::string TargetID;
    std::string LogLevel{"info"};
};

}  // namespace cli
