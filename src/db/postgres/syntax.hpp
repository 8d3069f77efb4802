#pragma once

#include "db/syntax.hpp"

namespace db::postgres {

/// PostgreSQL's statement text: double-quoted identifiers, numbered placeholders.
const Syntax& syntax();

}  // namespace db::postgres
