#pragma once

#include "db/error.hpp"

struct sqlite3;

namespace db::sqlite {

/// The one place where an SQLite failure becomes an error value: the library's text, its result code as
/// the code; the code's own text when there is no database handle.
Error clientError(sqlite3* db, int rc);

}  // namespace db::sqlite
