#pragma once

#include <source_location>
#include <string_view>
#include <vector>

#include "db/database.hpp"

namespace db::sqlite {

/// Adds a constraint clause to an existing table by rebuilding it through "<table>__temp".
[[nodiscard]] Result<void> addConstraintByRebuild(Database& db, std::string_view table, std::string_view name,
                                                  const std::string& clause, const std::vector<Slot>& slots,
                                                  std::source_location where);

}  // namespace db::sqlite
