#pragma once

#include <chrono>
#include <functional>

#include "cli/console_log.hpp"
#include "db/connection.hpp"

namespace cli {

using Sleep = std::function<void(std::chrono::nanoseconds)>;

/// Pings the pool every 2 seconds until it answers or the window has passed; a stop ends the wait
/// at once with the stop's error.
[[nodiscard]] db::Result<void> waitForDB(const db::Deadline& run, db::Connection& pool, std::chrono::nanoseconds window,
                                         ConsoleLog& log, const db::StopRequest* stop = nullptr,
                                         const Sleep& sleep = {});

}  // namespace cli
