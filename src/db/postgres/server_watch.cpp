/*
 * Sets the server's own checks for a dead client on an open session. watchStatement builds one
 * SELECT that covers the settings, and askServerToWatch sends it and waits under the deadline and
 * the stop request. The results are read until none is left, which libpq requires before the
 * connection takes another command.
 */
#include "db/postgres/server_watch.hpp"

#include <libpq-fe.h>
#include <poll.h>

#include <string>

#include "db/dead_peer.hpp"
#include "db/postgres/client_error.hpp"
#include "db/postgres/connect.hpp"
#include "db/socket_wait.hpp"

namespace db::postgres {

// The false given to set_config makes a value last for the session, not just the transaction.
std::string watchStatement() {
    using namespace dead_peer;
    // For 30 seconds a row reads ('tcp_keepalives_idle', '30s').
    auto row = [](std::string_view name, long long value, std::string_view unit) {
        return "('" + std::string(name) + "', '" + std::to_string(value) + std::string(unit) + "')";
    };
    // pg_settings has no row for a setting this server lacks; the join leaves such rows out.
    return "SELECT set_config(s.name, w.setting, false) FROM (VALUES " +
           row("tcp_keepalives_idle", kServerKeepaliveIdle.count(), "s") + ", " +
           row("tcp_keepalives_interval", kServerKeepaliveInterval.count(), "s") + ", " +
           row("tcp_keepalives_count", kServerKeepaliveCount, "") + ", " +
           row("client_connection_check_interval", kServerClientCheck.count(), "s") +
           ") AS w(name, setting) JOIN pg_settings s ON s.name = w.name WHERE s.source = 'default'";
}

Result<void> askServerToWatch(PGconn* conn, const Deadline& deadline, const StopRequest* stop) {
    if (!PQsendQuery(conn, watchStatement().c_str())) return std::unexpected(clientError(conn, nullptr));
    // PQgetResult alone would block with no regard for the deadline or a stop.
    while (PQisBusy(conn)) {
        switch (waitSocket(PQsocket(conn), POLLIN, deadline, stopFd(stop)).outcome) {
        case Wait::Ready: break;
        case Wait::TimedOut: return std::unexpected(timeLimitError(PQhost(conn), PQport(conn), deadline));
        case Wait::Stopped: return std::unexpected(stop->error());
        }
        if (!PQconsumeInput(conn)) return std::unexpected(clientError(conn, nullptr));
    }
    // The server's answer, a refusal included, is read and dropped.
    while (PGresult* r = PQgetResult(conn)) PQclear(r);
    // A refused statement leaves the status at CONNECTION_OK, so only a lost connection fails
    // here.
    if (PQstatus(conn) != CONNECTION_OK) return std::unexpected(clientError(conn, nullptr));
    return {};
}

}  // namespace db::postgres
