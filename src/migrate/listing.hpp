#pragma once

#include <string>
#include <vector>

#include "db/database.hpp"

namespace migrate {

/// A row of the tracking table as the listing reads it.
struct Migration {
    std::string ID;
};

/// Every row of the tracking table, in the order the database returns them.
[[nodiscard]] db::Result<std::vector<Migration>> readAppliedMigrations(
    db::Database& db, std::string_view trackingTable, std::source_location where = std::source_location::current());

}  // namespace migrate
