#include "db/mysql/prepare_and_run.hpp"

#include <mysql.h>

namespace db::mysql {

bool prepareAndRun(MYSQL_STMT* st, std::string_view sql, std::span<MYSQL_BIND> params) {
    // The parameters are bound before the server has counted them, so the count is given here.
    auto count = static_cast<unsigned int>(params.size());
    if (mysql_stmt_attr_set(st, STMT_ATTR_PREBIND_PARAMS, &count) != 0) return false;
    if (count > 0 && mysql_stmt_bind_param(st, params.data()) != 0) return false;
    return mariadb_stmt_execute_direct(st, sql.data(), sql.size()) == 0;
}

}  // namespace db::mysql
