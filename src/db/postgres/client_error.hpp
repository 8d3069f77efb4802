#pragma once

#include <string>

#include "db/error.hpp"

struct pg_conn;
struct pg_result;

namespace db::postgres {

/// The one place where a libpq failure becomes an error value: the result's severity and primary
/// message with its SQLSTATE as the native code, else the connection's last message; the kind is
/// ConnectionLost when the connection is no longer up, else the one the SQLSTATE means.
Error clientError(pg_conn* conn, const pg_result* res);

/// clientError for a connect that failed: the kind Unreachable.
Error connectError(pg_conn* conn);

/// Whether the connection is gone (or was never made): the server ended the session, the network or
/// a pooler closed it, or its dead-peer settings gave up on the server.
bool connectionLost(const pg_conn* conn);

}  // namespace db::postgres
