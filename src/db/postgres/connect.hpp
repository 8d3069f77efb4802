#pragma once

#include <memory>

#include "db/deadline.hpp"
#include "db/error.hpp"
#include "db/postgres/conninfo.hpp"

struct pg_conn;

namespace db::postgres {

struct FinishConn {
    void operator()(pg_conn* conn) const;
};
using ConnPtr = std::unique_ptr<pg_conn, FinishConn>;

/// Connects to the first target that answers and has the session kind target_session_attrs asks
/// for ("prefer-standby": a standby if any answers, else any), giving each target connect_timeout
/// and all of them together `deadline`. Fails with "context deadline exceeded" when the deadline
/// passed, otherwise with every target's failure, one a line; and with the loading error when the
/// string's time zone is unknown here.
[[nodiscard]] Result<ConnPtr> connectFirstFitting(const ConnConfig& config, const Deadline& deadline);

/// Waits until the socket is ready or the deadline passes; false on time-out.
bool waitSocket(int fd, bool forWrite, const Deadline& deadline);

}  // namespace db::postgres
