/*
 * Runs one statement in two steps, sending it and then storing its rows, each driven to its end by
 * finish() under the same bounds. The error of the wait is looked at before the client's own,
 * since the client's outcome counts only once the call has finished.
 */
#include "db/mysql/query.hpp"

#include <mysql.h>

#include "db/mysql/client_error.hpp"

namespace db::mysql {

bool storeFailed(st_mysql* m) { return mysql_field_count(m) != 0 || mysql_errno(m) != 0; }

Result<ResultPtr> queryWithin(st_mysql* m, std::string_view sql, const Bounds& bounds) {
    int rc = 0;
    auto sent = finish(m, bounds, mysql_real_query_start(&rc, m, sql.data(), sql.size()),
                       [&](int ready) { return mysql_real_query_cont(&rc, m, ready); });
    if (!sent) return std::unexpected(std::move(sent.error()));
    if (rc != 0) return std::unexpected(clientError(m));
    MYSQL_RES* res = nullptr;
    auto stored = finish(m, bounds, mysql_store_result_start(&res, m),
                         [&](int ready) { return mysql_store_result_cont(&res, m, ready); });
    if (!stored) return std::unexpected(std::move(stored.error()));
    ResultPtr out(res);
    // Null alone is no failure: an UPDATE stores no result either.
    if (!out && storeFailed(m)) return std::unexpected(clientError(m));
    return out;
}

}  // namespace db::mysql
