#pragma once

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace cli {

/// Reads one environment variable; nothing when it is not set. Tests pass their own.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

inline std::optional<std::string> processEnv(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    return std::string(value);
}

}  // namespace cli
