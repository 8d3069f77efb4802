#pragma once

#include "db/database.hpp"

namespace migrations {

/// What the store adds on some dialects only: on PostgreSQL indexes, the vulnerable-packages view
/// and the partition function, on MySQL the view. Failures are ignored.
void addDialectExtras(db::Database& db);

}  // namespace migrations
