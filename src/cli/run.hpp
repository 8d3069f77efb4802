#pragma once

#include <iosfwd>
#include <span>
#include <string_view>

#include "cli/config.hpp"
#include "cli/console_log.hpp"
#include "cli/env.hpp"
#include "db/trace_log.hpp"

namespace cli {

/// Validates, connects, waits for readiness, builds the runner and runs the one action.
/// Owns the pool and the time-out for the length of the run.
[[nodiscard]] db::Result<void> RunMigration(const MigrationConfig& config, ConsoleLog& log, db::TraceLog& trace);

/// The whole tool: flags, log, run; returns the exit status. `main` only forwards to it.
int run(std::span<const std::string_view> args, std::ostream& out, std::ostream& err,
        const EnvLookup& env = processEnv);

}  // namespace cli
