#pragma once

#include <span>
#include <string>

struct pg_conn;

namespace db::postgres {

/// Sends the prepare of `sql` under `name` and its first execution in one flight, closed by one
/// sync point, so the server runs the execution only when the prepare succeeded. Leaves the
/// connection in pipeline mode with three results to read: the prepare's, the execution's and the
/// sync's. False when the client could not send (PQerrorMessage says why).
[[nodiscard]] bool sendPrepareAndRun(pg_conn* conn, const std::string& name, const std::string& sql, int count,
                                     const char* const* values);

/// Sends each query, without parameters, with a sync point after it, so a refusal of one does not
/// skip the next. Leaves the connection in pipeline mode with two results a query to read.
[[nodiscard]] bool sendEach(pg_conn* conn, std::span<const std::string> queries);

}  // namespace db::postgres
