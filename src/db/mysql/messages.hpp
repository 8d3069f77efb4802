#pragma once

#include <string>
#include <string_view>

#include "db/connstring_messages.hpp"
#include "util/text_quote.hpp"

/// Every text the MySQL connection reports of its own (the rest are the client library's or the server's).
namespace db::mysql::messages {

inline constexpr std::string_view kOutOfMemory = "out of memory";
/// tls=skip-verify against a server that offers no TLS.
inline constexpr std::string_view kNoTls = "TLS requested but server does not support TLS";

/// A server that did not answer before the run's time-out ran out.
inline std::string timeLimitReached(std::string_view address, std::string_view span) {
    return "connection to server at " + std::string(address) + " failed: time-out of " + std::string(span) + " ran out";
}

inline std::string unknownNetwork(std::string_view net) {
    return "unknown network " + connstring_messages::maskedNetwork(net);
}
inline std::string unknownCollation(std::string_view name) { return "unknown collation: " + quoteText(name); }

/// A system variable name that is not a plain name; the value is never repeated.
inline std::string unsafeVariableName(std::string_view name) {
    return "invalid DSN: system variable name " + quoteText(name) + " is not a plain name";
}
inline std::string malformedVariableLiteral(std::string_view name) {
    return "invalid DSN: the quoted value of system variable " + std::string(name) + " is not a well-formed SQL string";
}

}  // namespace db::mysql::messages
