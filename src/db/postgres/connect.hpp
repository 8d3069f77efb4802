#pragma once

#include "db/deadline.hpp"
#include "db/error.hpp"
#include "db/postgres/conn_string.hpp"
#include "db/postgres/handles.hpp"
#include "db/postgres/notices.hpp"
#include "db/stop.hpp"

namespace db::postgres {

/// Connects to the first target that answers and has the session kind target_session_attrs asks
/// for ("prefer-standby": a standby if any answers, else any), giving each target connect_timeout
/// and all of them together `deadline`. Fails with the target's address and the time-out when the
/// deadline passed, with the stop's error when a stop came, otherwise with every target's failure,
/// one a line; and with the loading error when the string's time zone is unknown here. The server's
/// messages go as routeNotices sends them, to `warn`.
[[nodiscard]] Result<ConnPtr> connectFirstFitting(const ConnConfig& config, const Deadline& deadline,
                                                  const StopRequest* stop, const ServerWarning* warn = nullptr);

/// The error of a deadline that passed while the server at host:port had not answered.
Error timeLimitError(std::string_view host, std::string_view port, const Deadline& deadline);

}  // namespace db::postgres
