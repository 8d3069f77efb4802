#pragma once

#include "db/dialect.hpp"
#include "db/table_spec.hpp"
#include "migrate/runner.hpp"

namespace migrate {

/// The tracking table: one text column, the primary key, holding the IDs of applied steps.
db::TableSpec trackingTableSpec(const RunnerOptions& options, const db::Dialect& dialect);

}  // namespace migrate
