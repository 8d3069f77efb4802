#include "db/mysql/client_error.hpp"

#include <errmsg.h>
#include <mysql.h>
#include <mysqld_error.h>

#include <algorithm>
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

bool connectionLost(const Error& e) {
    // MySQL 8 ends an idle session with ER_CLIENT_INTERACTION_TIMEOUT, which these headers lack.
    constexpr int kInteractionTimeout = 4031;
    const int lost[] = {CR_SERVER_GONE_ERROR, CR_SERVER_LOST,      CR_SERVER_LOST_EXTENDED,
                        ER_CONNECTION_KILLED, ER_SERVER_SHUTDOWN, kInteractionTimeout};
    return std::ranges::any_of(lost, [&](int code) { return e.code == std::to_string(code); });
}

}  // namespace db::mysql
