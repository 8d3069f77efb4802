#pragma once

#include <iosfwd>
#include <optional>
#include <span>
#include <string_view>

#include "cli/config.hpp"
#include "cli/env.hpp"
#include "cli/exit_status.hpp"

namespace cli {

/// A configuration and status 0 on success; no configuration and status 0 after a help
/// request, or status 2 after a command line that does not parse.
struct ParseOutcome {
    std::optional<MigrationConfig> config;
    int exitStatus;
};

/// Reads the flags from `args` (argument zero first). DB_DRIVER and DATABASE_URL, looked up
/// through `getenv`, give the defaults of --driver and --dsn; the empty text counts as unset.
/// Usage text and parse errors go to `err`.
ParseOutcome parseFlags(std::span<const std::string_view> args, const EnvLookup& getenv, std::ostream& err);

}  // namespace cli
