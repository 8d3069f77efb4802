#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "db/error.hpp"
#include "util/messages.hpp"
#include "util/text_quote.hpp"

/// Every text the PostgreSQL connection reports of its own (the rest are the client library's).
namespace db::postgres::messages {

// Connection strings.
using util::messages::cat;
// PostgreSQL: "cannot parse `%s`: %s (%s)" with the masked string, a reason and the cause. The cause is
// chained after the reason (withDetail), so only the context and the reason are written here.
inline std::string cannotParseString(std::string_view masked) { return cat({"cannot parse `", masked, "`"}); }
inline std::string cannotParse(std::string_view masked, std::string_view reason) {
    return cat({cannotParseString(masked), ": ", reason});
}
inline constexpr std::string_view kParseAsUrl = "failed to parse as URL";
inline constexpr std::string_view kParseAsKeywordValue = "failed to parse as keyword/value";
inline constexpr std::string_view kReadService = "failed to read service";
inline constexpr std::string_view kInvalidConnectTimeout = "invalid connect_timeout";
inline constexpr std::string_view kInvalidPort = "invalid port";
/// A row count in a command tag beyond 64 bits; the parser's own text follows.
inline constexpr std::string_view kReadRowCount = "reading the affected row count";
inline constexpr std::string_view kConfigureTls = "failed to configure TLS";
inline std::string unknownTargetSessionAttrs(std::string_view value) {
    return cat({"unknown target_session_attrs value: ", value});
}
inline constexpr std::string_view kInvalidStatementCache = "cannot parse statement_cache_capacity";
inline constexpr std::string_view kInvalidDescriptionCache = "cannot parse description_cache_capacity";
inline constexpr std::string_view kInvalidExecMode = "invalid default_query_exec_mode";
inline constexpr std::string_view kInvalidHost = "invalid host";
/// A host that no resolver may be asked about; the host is not repeated, as it may hold a password.
inline constexpr std::string_view kHostNotName =
    "not a host name, IP address or socket directory; percent-encode \"@\" in a password as %40";
/// The reader would take pieces of the password for host, port or database.
inline constexpr std::string_view kUnencodedInPassword =
    "the password holds \"@\" or \"/\" unencoded; percent-encode \"@\" in a password as %40 and \"/\" as %2F";
/// The client library's warnings on a password file it does not use.
inline std::string passfileNotPlain(std::string_view path) {
    return cat({"password file \"", path, "\" is not a plain file"});
}
inline std::string passfileOpenToOthers(std::string_view path) {
    return cat({"password file \"", path, "\" has group or world access; permissions should be u=rw (0600) or less"});
}

inline constexpr std::string_view kInvalidKeywordValue = "invalid keyword/value";
inline constexpr std::string_view kUnterminatedQuote = "unterminated quoted string in connection info string";
inline constexpr std::string_view kMissingBracket = "missing ']' in host";
inline constexpr std::string_view kEmptyBracket = "empty '[]' host";
inline constexpr std::string_view kQueryWithoutEquals = "query parameter without \"=\"";
inline constexpr std::string_view kQueryWithoutName = "query parameter without a name";
inline constexpr std::string_view kQueryTwoEquals = "query parameter with a second \"=\"";
inline constexpr std::string_view kEscapedNul = "%00 in a value";
inline std::string invalidPortAfterHost(std::string_view rest) { return cat({"invalid port ", util::quoteText(rest), " after host"}); }
/// Percent-decoding a password fails without repeating any of it.
inline constexpr std::string_view kPasswordEscape = "invalid URL escape in password";
inline constexpr std::string_view kNegativeTimeout = "negative timeout";
inline constexpr std::string_view kPortOutsideRange = "outside range";
inline constexpr std::string_view kSslModeInvalid = "sslmode is invalid";
inline constexpr std::string_view kSslNegotiationInvalid = "sslnegotiation is invalid";
inline constexpr std::string_view kCertWithoutKey = R"(both "sslcert" and "sslkey" are required)";
inline std::string serviceFileUnreadable(std::string_view path) { return cat({"failed to read service file: ", path}); }
inline std::string serviceFileLine(std::string_view path, int line, std::string_view problem) {
    return cat({"failed to read service file: ", path, ": line ", std::to_string(line), " ", problem});
}
inline constexpr std::string_view kServiceLineNoEquals = "has no \"=\"";
inline constexpr std::string_view kServiceLineOutside = "is not in a section";
inline std::string serviceNotFound(std::string_view name) { return cat({"unable to find service: ", name}); }

// What stands in for a password in a PostgreSQL message.
inline constexpr std::string_view kMaskedUserinfo = "xxxxx";
inline constexpr std::string_view kMaskedColonAt = ":xxxxxx@";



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
