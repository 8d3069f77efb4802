#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "util/error.hpp"
#include "util/zone_rule.hpp"

namespace util {

/// A named time zone read from the system's zone database.
class TimeZone {
public:
    struct Transition {
        std::int64_t at;  // Unix seconds
        std::int32_t offset;
    };
    /// `rule`, when there is one, holds from the last transition on.
    TimeZone(std::int32_t initialOffset, std::vector<Transition> transitions, std::optional<ZoneRule> rule = {})
        : initial_(initialOffset), transitions_(std::move(transitions)), rule_(std::move(rule)) {}

    std::chrono::seconds offsetAt(std::chrono::sys_time<std::chrono::microseconds> instant) const;

private:
    std::int32_t initial_;
    std::vector<Transition> transitions_;
    std::optional<ZoneRule> rule_;
};

/// "UTC" and "" are UTC; any other name is looked up under /usr/share/zoneinfo. Nothing when unknown.
std::optional<TimeZone> loadTimeZone(std::string_view name);

/// Checks a zone name a connection string gives: "", "UTC" and "Local" always do; any other
/// name must load from the system's zone database, else "unknown time zone NAME".
[[nodiscard]] Result<void> checkZoneName(std::string_view name);

}  // namespace util
