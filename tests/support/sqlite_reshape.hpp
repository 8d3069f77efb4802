#pragma once

#include <string>

#include "test_databases.hpp"

namespace e2e {

/// Replaces a SQLite table by one made from its stored definition with `from` replaced by `to`, rows
/// and indexes kept, the way a hand-made schema change would. False when `from` is not in it.
bool reshapeSqliteTable(TestDatabase& db, const std::string& table, const std::string& from, const std::string& to);

}  // namespace e2e
