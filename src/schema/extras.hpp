#pragma once

#include "db/database.hpp"

namespace schema {

/// Indexes, the vulnerable-packages view and the partition function; failures are ignored.
[[nodiscard]] db::Result<void> createPostgreSQLOptimizations(db::Database& db);
/// The vulnerable-packages view; a failure is ignored.
[[nodiscard]] db::Result<void> createMySQLOptimizations(db::Database& db);

}  // namespace schema
