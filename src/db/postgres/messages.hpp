#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/// Every text the PostgreSQL connection reports of its own (the rest are the client library's).
namespace db::postgres::messages {

inline constexpr std::string_view kDeadlineExceeded = "context deadline exceeded";
inline constexpr std::string_view kOutOfMemory = "out of memory";

/// A server that took longer than connect_timeout, worded as the client library words its failures:
/// connection to server at "db1", port 5432 failed: timeout expired
inline std::string timeoutExpired(std::string_view host, std::uint16_t port) {
    const std::string portText = std::to_string(port);
    if (host.starts_with('/')) {
        return "connection to server on socket \"" + std::string(host) + "/.s.PGSQL." + portText +
               "\" failed: timeout expired";
    }
    return "connection to server at \"" + std::string(host) + "\", port " + portText + " failed: timeout expired";
}

/// A placeholder beyond the parameters given, as the server words it.
inline std::string noParameter(std::string_view placeholder) { return "there is no parameter " + std::string(placeholder); }

}  // namespace db::postgres::messages
