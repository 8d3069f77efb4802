#include "db/mysql/client_error.hpp"

#include <mysql.h>

#include <string>

namespace db::mysql {

Error clientError(st_mysql* m) { return makeError(mysql_error(m), std::to_string(mysql_errno(m))); }

Error statementError(st_mysql_stmt* st) {
    return makeError(mysql_stmt_error(st), std::to_string(mysql_stmt_errno(st)));
}

}  // namespace db::mysql
