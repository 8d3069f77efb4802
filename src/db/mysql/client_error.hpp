#pragma once

#include "db/error.hpp"

struct st_mysql;
struct st_mysql_stmt;

namespace db::mysql {

/// The one place where a client failure becomes an error value: the client's text, its number as the
/// native code, and the kind that number means.
Error clientError(st_mysql* m);

/// The same for a failure of a prepared statement.
Error statementError(st_mysql_stmt* st);

/// clientError for a failed connect. A server that offers no TLS while the client was to verify it is
/// the kind WithoutTls: the client reports that with the number of every other TLS failure (a
/// rejected certificate too), so the server's greeting tells the two apart.
Error connectError(st_mysql* m);

/// Whether a statement's error means its connection is gone: the server went away or ended the
/// session (KILL, a shutdown, an idle time-out), the network or a proxy closed it, or the client gave
/// up on it (its dead-peer settings, readTimeout, a packet above maxAllowedPacket).
bool connectionLost(const Error& e);

/// Whether the server refused a write as read-only: a primary that has become a replica.
bool readOnlyRefusal(const Error& e);

}  // namespace db::mysql
