#include "db/postgres/client_error.hpp"

#include <libpq-fe.h>

#include <string_view>

namespace db::postgres {
namespace {

// SQLSTATEs that mean something to the code above the client.
constexpr std::string_view kConnectionExceptionClass = "08";
constexpr std::string_view kAdminShutdown = "57P01";
constexpr std::string_view kCrashShutdown = "57P02";
constexpr std::string_view kIdleInTransactionTimeout = "25P03";
constexpr std::string_view kIdleSessionTimeout = "57P05";
constexpr std::string_view kLockNotAvailable = "55P03";
constexpr std::string_view kQueryCanceled = "57014";

/// The kind a SQLSTATE means. A cancel comes from statement_timeout unless the run's own stop asked
/// for it, which the connection knows and claims.
ErrorKind kindOf(std::string_view state) {
    if (state.starts_with(kConnectionExceptionClass) || state == kAdminShutdown || state == kCrashShutdown ||
        state == kIdleInTransactionTimeout || state == kIdleSessionTimeout) {
        return ErrorKind::ConnectionLost;
    }
    if (state == kLockNotAvailable || state == kQueryCanceled) return ErrorKind::TimedOut;
    return ErrorKind::DatabaseRefusal;
}

/// The library's text without its trailing line feed.
std::string trimmed(const char* text) {
    std::string s = text ? text : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

}  // namespace

Error clientError(PGconn* conn, const PGresult* res) {
    // Whatever the server said last, a connection that is no longer up is lost.
    const bool gone = connectionLost(conn);
    if (res) {
        const char* severity = PQresultErrorField(res, PG_DIAG_SEVERITY);
        const char* primary = PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY);
        const char* state = PQresultErrorField(res, PG_DIAG_SQLSTATE);
        const ErrorKind kind = gone ? ErrorKind::ConnectionLost : state ? kindOf(state) : ErrorKind::Unclassified;
        const NativeCode native{state ? CodeSource::Postgres : CodeSource::None, state ? state : ""};
        if (severity && primary) return makeError(std::string(severity) + ": " + primary, kind, native);
        std::string text = trimmed(PQresultErrorMessage(res));
        if (!text.empty()) return makeError(text, kind, native);
    }
    return makeError(trimmed(conn ? PQerrorMessage(conn) : "out of memory"),
                     gone && conn ? ErrorKind::ConnectionLost : ErrorKind::Unclassified);
}

Error connectError(PGconn* conn) {
    // libpq gives no code for a failed connect, so its words cannot be told apart here: a refused
    // port, an unknown host and a refused login are all a session that did not come about.
    Error e = clientError(conn, nullptr);
    e.kind = ErrorKind::Unreachable;
    return e;
}

bool connectionLost(const PGconn* conn) { return !conn || PQstatus(conn) != CONNECTION_OK; }

}  // namespace db::postgres
