#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/// Every text the PostgreSQL connection reports of its own (the rest are the client library's).
namespace db::postgres::messages {

inline constexpr std::string_view kOutOfMemory = "out of memory";

/// The server as the client library names it in its failures: connection to server at "db1", port 5432
inline std::string connectionTo(std::string_view host, std::string_view port) {
    if (host.starts_with('/')) {
        return "connection to server on socket \"" + std::string(host) + "/.s.PGSQL." + std::string(port) + "\"";
    }
    return "connection to server at \"" + std::string(host) + "\", port " + std::string(port);
}

/// A server that took longer than connect_timeout, worded as the client library words its failures:
/// connection to server at "db1", port 5432 failed: timeout expired
inline std::string timeoutExpired(std::string_view host, std::uint16_t port) {
    return connectionTo(host, std::to_string(port)) + " failed: timeout expired";
}

/// A server that did not answer before the run's time-out ran out.
inline std::string timeLimitReached(std::string_view host, std::string_view port, std::string_view span) {
    return connectionTo(host, port) + " failed: time-out of " + std::string(span) + " ran out";
}

/// A placeholder beyond the parameters given, as the server words it.
inline std::string noParameter(std::string_view placeholder) { return "there is no parameter " + std::string(placeholder); }

}  // namespace db::postgres::messages
