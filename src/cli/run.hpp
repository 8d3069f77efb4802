#pragma once

#include <iosfwd>
#include <span>
#include <string_view>

#include "cli/config.hpp"
#include "cli/console_log.hpp"
#include "cli/env.hpp"
#include "db/stop.hpp"
#include "db/trace_log.hpp"

namespace cli {

/// Validates, connects, waits for readiness, builds the runner and runs the one action.
/// Owns the pool and the time-out for the length of the run. A `stop` request (from the signal
/// watcher) cancels the statement in flight and ends the run with that statement's error.
[[nodiscard]] db::Result<void> RunMigration(const MigrationConfig& config, ConsoleLog& log, db::TraceLog& trace,
                                            db::StopRequest* stop = nullptr);

/// The whole tool: flags, log, run; returns the exit status. `main` only forwards to it.
int run(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
        const EnvLookup& env = processEnv, db::StopRequest* stop = nullptr);

}  // namespace cli
