#pragma once

#include <string>
#include <vector>

#include "db/statement.hpp"
#include "db/table_spec.hpp"

namespace db {

/// The template of one foreign-key clause, CONSTRAINT ... ON DELETE ... ON UPDATE ..., whose slots
/// are appended to `slots`.
std::string foreignKeyClause(const ForeignKeySpec& fk, std::vector<Slot>& slots);

}  // namespace db
