/*
 * Defines the deleters where libpq-fe.h declares PQfinish and PQclear.
 */
#include "db/postgres/handles.hpp"

#include <libpq-fe.h>

namespace db::postgres {

void FinishConn::operator()(PGconn* conn) const { PQfinish(conn); }
void ClearResult::operator()(PGresult* r) const { PQclear(r); }

}  // namespace db::postgres
