/*
 * Queues queries on one connection and numbers the results they will bring. The sending methods
 * pass their outcome through add, which keeps the state they share.
 */
#include "db/postgres/pipeline.hpp"

#include <libpq-fe.h>

namespace db::postgres {

Pipeline::Pipeline(PGconn* conn) : conn_(conn), queued_(PQenterPipelineMode(conn) == 1) {}

int Pipeline::add(bool sent) {
    // Once false, queued_ stays false and the callers' "queued_ &&" sends nothing more, though the
    // indexes still count up.
    queued_ = queued_ && sent;
    return results_++;
}

int Pipeline::plain(const std::string& sql) {
    // Pipeline mode takes only the extended query protocol, hence PQsendQueryParams even without
    // parameters.
    return add(queued_ && PQsendQueryParams(conn_, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0));
}

int Pipeline::prepare(const std::string& name, const std::string& sql, int count) {
    return add(queued_ && PQsendPrepare(conn_, name.c_str(), sql.c_str(), count, nullptr));
}

int Pipeline::runPrepared(const std::string& name, int count, const char* const* values) {
    return add(queued_ && PQsendQueryPrepared(conn_, name.c_str(), count, values, nullptr, nullptr, 0));
}

int Pipeline::runUnnamed(const std::string& sql, int count, const char* const* values) {
    return add(queued_ && PQsendQueryParams(conn_, sql.c_str(), count, nullptr, values, nullptr, nullptr, 0));
}

int Pipeline::sync() { return add(queued_ && PQpipelineSync(conn_)); }

}  // namespace db::postgres
