#include "db/postgres/pipeline.hpp"

#include <libpq-fe.h>

namespace db::postgres {

bool sendPrepareAndRun(PGconn* conn, const std::string& name, const std::string& sql, int count,
                       const char* const* values) {
    return PQenterPipelineMode(conn) && PQsendPrepare(conn, name.c_str(), sql.c_str(), count, nullptr) &&
           PQsendQueryPrepared(conn, name.c_str(), count, values, nullptr, nullptr, 0) && PQpipelineSync(conn);
}

bool sendEach(PGconn* conn, std::span<const std::string> queries) {
    if (!PQenterPipelineMode(conn)) return false;
    for (const auto& q : queries) {
        if (!PQsendQueryParams(conn, q.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0) || !PQpipelineSync(conn)) {
            return false;
        }
    }
    return true;
}

}  // namespace db::postgres
