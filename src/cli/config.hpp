#pragma once

#include <chrono>
#include <string>

namespace cli {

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
