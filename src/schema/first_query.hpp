#pragma once

#include <string_view>
#include <vector>

#include "db/statement.hpp"
#include "db/syntax.hpp"
#include "db/value.hpp"
#include "schema/table_model.hpp"

/// The query of first-or-create, which looks for a row before inserting one.
namespace schema {

/// The first live row matching `condition` ("name = ?", its "?" taking `args` in turn), in primary-key
/// order. Tables with soft delete see only rows whose deleted_at is NULL. The limit is a parameter or
/// written into the text, as the syntax has it.
db::Statement buildFirstWhere(const TableModel& model, const db::Syntax& syntax, std::string_view condition,
                              const std::vector<db::Value>& args);

}  // namespace schema
