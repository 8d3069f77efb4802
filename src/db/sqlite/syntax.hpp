#pragma once

#include "db/syntax.hpp"

namespace db::sqlite {

/// SQLite's statement text: backquoted identifiers, "?" placeholders, limits written into the text.
const Syntax& syntax();

}  // namespace db::sqlite
