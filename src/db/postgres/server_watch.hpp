#pragma once

#include <string>

#include "db/deadline.hpp"
#include "db/error.hpp"
#include "db/stop.hpp"

struct pg_conn;

/// Settings that make the server notice a silent client as soon as we notice a silent server.
namespace db::postgres {

/// The statement of askServerToWatch, for a caller that sends it along with its next query and
/// drops its answer, a refusal included.
std::string watchStatement();

/// Asks the server to watch the session's client as closely as we watch the server: its keepalive
/// times and how often a waiting backend checks that the client is still there, each only where the
/// server has the setting and nobody set it (configuration, role, start-up options), so that a run
/// cut off from its server leaves no statement behind to commit later. A server that lacks or
/// refuses a setting is left as it is; only the deadline or a stop fail the request.
[[nodiscard]] Result<void> askServerToWatch(pg_conn* conn, const Deadline& deadline, const StopRequest* stop);

}  // namespace db::postgres
