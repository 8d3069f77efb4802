#pragma once

#include "db/dialect.hpp"

namespace db::postgres {

/// PostgreSQL's answers to what differs between the databases.
const Dialect& dialect();

}  // namespace db::postgres
