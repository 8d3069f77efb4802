#pragma once

#include "db/dialect.hpp"

namespace db::sqlite {

/// SQLite's statement text: backquoted identifiers, "?" placeholders, limits written into the text.
const Syntax& syntax();
/// SQLite's answers to what differs between the databases.
const Dialect& dialect();

}  // namespace db::sqlite
