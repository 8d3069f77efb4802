#include "db/mysql/client_error.hpp"

#include <errmsg.h>
#include <mysql.h>

#include <string>

namespace db::mysql {

Error clientError(st_mysql* m) { return makeError(mysql_error(m), std::to_string(mysql_errno(m))); }

Error statementError(st_mysql_stmt* st) {
    return makeError(mysql_stmt_error(st), std::to_string(mysql_stmt_errno(st)));
}

Error connectError(st_mysql* m) {
    Error e = clientError(m);
    unsigned long serverCapabilities = 0;
    mariadb_get_infov(m, MARIADB_CONNECTION_SERVER_CAPABILITIES, &serverCapabilities);
    if (mysql_errno(m) == CR_SSL_CONNECTION_ERROR && !(serverCapabilities & CLIENT_SSL)) {
        e.code = std::string(kServerWithoutTls);
    }
    return e;
}

}  // namespace db::mysql
