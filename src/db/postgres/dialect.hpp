#pragma once

#include "db/dialect.hpp"

namespace db::postgres {

/// PostgreSQL's statement text: double-quoted identifiers, numbered placeholders.
const Syntax& syntax();
/// PostgreSQL's answers to what differs between the databases.
const Dialect& dialect();

}  // namespace db::postgres
