#pragma once

#include "db/error.hpp"

struct st_mysql;
struct st_mysql_stmt;

namespace db::mysql {

/// The one place where a client failure becomes an error value: the client's text, its number as the code.
Error clientError(st_mysql* m);

/// The same for a failure of a prepared statement.
Error statementError(st_mysql_stmt* st);

}  // namespace db::mysql
