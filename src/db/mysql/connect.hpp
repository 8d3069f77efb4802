#pragma once

#include "db/deadline.hpp"
#include "db/error.hpp"
#include "db/mysql/conn_string.hpp"
#include "db/mysql/handles.hpp"
#include "db/stop.hpp"

namespace db::mysql {

/// Opens one connection as the connection string asks: the client's options, TLS and authentication,
/// then the character set and collation, then the system variables, all within `deadline` and until
/// a stop comes. The client takes time spans in whole seconds, rounded up here. maxAllowedPacket=0
/// leaves the client's own limit. parseTime, columnsWithAlias and interpolateParams are read but
/// change nothing: rows come back as text, and statements with parameters are always prepared on
/// the server.
[[nodiscard]] Result<ClientPtr> connectClient(const ConnConfig& cfg, const Deadline& deadline, const StopRequest* stop);

}  // namespace db::mysql
