#pragma once

#include <string_view>

#include "db/error.hpp"

struct st_mysql;
struct st_mysql_stmt;

namespace db::mysql {

/// The one place where a client failure becomes an error value: the client's text, its number as the code.
Error clientError(st_mysql* m);

/// The same for a failure of a prepared statement.
Error statementError(st_mysql_stmt* st);

/// The code of a connect refused because the server offers no TLS while the client was to verify it.
/// The client reports that with the number of every other TLS failure (a rejected certificate too), so
/// the server's greeting tells the two apart.
inline constexpr std::string_view kServerWithoutTls = "server-without-tls";

/// clientError for a failed connect, with kServerWithoutTls as the code where it applies.
Error connectError(st_mysql* m);

/// Whether a statement's error means its connection is gone: the server went away or ended the
/// session (KILL, a shutdown, an idle time-out), the network or a proxy closed it, or the client gave
/// up on it (its dead-peer settings, readTimeout, a packet above maxAllowedPacket). The one place that
/// decides it.
bool connectionLost(const Error& e);

}  // namespace db::mysql
