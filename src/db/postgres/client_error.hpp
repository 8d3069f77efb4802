#pragma once

#include <string>

#include "db/error.hpp"

struct pg_conn;
struct pg_result;

namespace db::postgres {

/// The one place where a libpq failure becomes an error value: the result's severity and primary
/// message with its SQLSTATE as the code, else the connection's last message.
Error clientError(pg_conn* conn, const pg_result* res);

/// Whether the connection is gone after a failure: the server ended the session, the network or a
/// pooler closed it, or its dead-peer settings gave up on the server. The one place that decides it.
bool connectionLost(const pg_conn* conn);

}  // namespace db::postgres
