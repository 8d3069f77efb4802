#pragma once

#include <string_view>

#include "db/error.hpp"

struct sqlite3;

namespace db::sqlite {

/// The one place where an SQLite failure becomes an error value: the library's text, its result code as
/// the code; the code's own text when there is no database handle. A file that cannot be opened adds
/// `path` and, as the cause, the operating system's reason for what stopped the open (`creating`: the
/// open was to create the file when it is not there).
Error clientError(sqlite3* db, int rc, std::string_view path = {}, bool creating = false);

}  // namespace db::sqlite
