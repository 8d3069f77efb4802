#pragma once

#include <vector>

#include "db/dialect.hpp"
#include "db/table_spec.hpp"
#include "schema/table_model.hpp"

namespace schema {

/// Everything the reconciler needs about one model's table on a dialect and server. The constraints
/// held by the table come from the links of the eleven models and of `model` itself.
db::TableSpec resolveTable(const TableModel& model, const db::Dialect& dialect, const db::ServerInfo& server);

/// The eleven tables, in the migration's order.
std::vector<db::TableSpec> resolveAllTables(const db::Dialect& dialect, const db::ServerInfo& server);

}  // namespace schema
