#pragma once

#include <string_view>

#include "cli/console_log.hpp"
#include "db/database.hpp"
#include "migrate/runner.hpp"

namespace cli {

/// The four actions: each logs its progress and wraps a failure in its own prefix.
[[nodiscard]] db::Result<void> runMigrate(migrate::MigrationRunner& runner, ConsoleLog& log);
[[nodiscard]] db::Result<void> runRollback(migrate::MigrationRunner& runner, ConsoleLog& log);
[[nodiscard]] db::Result<void> runRollbackTo(migrate::MigrationRunner& runner, std::string_view targetId,
                                             ConsoleLog& log);
[[nodiscard]] db::Result<void> listMigrations(db::Database& db, ConsoleLog& log);

}  // namespace cli
