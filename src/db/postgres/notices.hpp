#pragma once

#include <functional>
#include <string_view>

struct pg_conn;

namespace db::postgres {

using ServerWarning = std::function<void(std::string_view)>;

/// Where the server's messages on `conn` go: a WARNING to `*warn` (when it holds a target), in the
/// client library's words; notices ("... already exists, skipping") and the other lesser messages
/// nowhere. The client library's default would print them all on standard error. Set before the
/// connection starts up, so the messages of the start-up go the same way; `warn` outlives `conn`.
void routeNotices(pg_conn* conn, const ServerWarning* warn);

}  // namespace db::postgres
