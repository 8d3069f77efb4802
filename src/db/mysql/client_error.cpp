#include "db/mysql/client_error.hpp"

#include <errmsg.h>
#include <mysql.h>
#include <mysqld_error.h>

#include <string>

namespace db::mysql {
namespace {

/// MySQL 8 ends an idle session with ER_CLIENT_INTERACTION_TIMEOUT, which these headers lack: they
/// give its number to MariaDB's ER_REFERENCED_TRG_DOES_NOT_EXIST, a refused CREATE TRIGGER.
constexpr unsigned kClientInteractionTimeout = ER_REFERENCED_TRG_DOES_NOT_EXIST;

/// Whether the client spoke to a MySQL server rather than a MariaDB one, by the greeting it kept.
bool mysqlServer(MYSQL* m) { return m && mysql_get_server_info(m) && !mariadb_connection(m); }

ErrorKind kindOf(unsigned code, MYSQL* m) {
    switch (code) {
    case CR_SERVER_GONE_ERROR:
    case CR_SERVER_LOST:
    case CR_SERVER_LOST_EXTENDED:
    case ER_CONNECTION_KILLED:
    case ER_SERVER_SHUTDOWN: return ErrorKind::ConnectionLost;
    case CR_CONNECTION_ERROR:
    case CR_CONN_HOST_ERROR:
    case CR_UNKNOWN_HOST: return ErrorKind::Unreachable;
    case ER_LOCK_WAIT_TIMEOUT:
    case ER_STATEMENT_TIMEOUT: return ErrorKind::TimedOut;
    case kClientInteractionTimeout: return mysqlServer(m) ? ErrorKind::ConnectionLost : ErrorKind::DatabaseRefusal;
    default: break;
    }
    // The client's own numbers have a range of their own; every other number is the server's refusal.
    const bool clientsOwn = code >= CR_MIN_ERROR && code <= CR_MAX_ERROR;
    return code == 0 || clientsOwn ? ErrorKind::Unclassified : ErrorKind::DatabaseRefusal;
}

Error classified(const char* text, unsigned code, MYSQL* m) {
    return makeError(text, kindOf(code, m), {CodeSource::Mysql, std::to_string(code)});
}

}  // namespace

Error clientError(st_mysql* m) { return classified(mysql_error(m), mysql_errno(m), m); }

Error statementError(st_mysql_stmt* st) { return classified(mysql_stmt_error(st), mysql_stmt_errno(st), st->mysql); }

Error connectError(st_mysql* m) {
    Error e = clientError(m);
    unsigned long serverCapabilities = 0;
    mariadb_get_infov(m, MARIADB_CONNECTION_SERVER_CAPABILITIES, &serverCapabilities);
    if (mysql_errno(m) == CR_SSL_CONNECTION_ERROR && !(serverCapabilities & CLIENT_SSL)) {
        e.kind = ErrorKind::WithoutTls;
    }
    return e;
}

bool connectionLost(const Error& e) { return e.kind == ErrorKind::ConnectionLost; }

bool readOnlyRefusal(const Error& e) {
    return e.native == NativeCode{CodeSource::Mysql, std::to_string(ER_CANT_EXECUTE_IN_READ_ONLY_TRANSACTION)};
}

}  // namespace db::mysql
