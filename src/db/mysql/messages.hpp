#pragma once

#include <string>
#include <string_view>

#include "db/error.hpp"
#include "util/messages.hpp"
#include "util/text_quote.hpp"

/// Every text the MySQL connection reports of its own (the rest are the client library's or the server's).
namespace db::mysql::messages {

// Connection strings.
using util::messages::cat;
inline constexpr std::string_view kNoSlash = "invalid DSN: missing the slash separating the database name";
inline constexpr std::string_view kAddrNotTerminated =
    "invalid DSN: network address not terminated (missing closing brace)";
inline constexpr std::string_view kUnescapedParam = "invalid DSN: did you forget to escape a param value?";
inline constexpr std::string_view kUnsafeCollation =
    "invalid DSN: interpolateParams can not be used with unsafe collations";
inline constexpr std::string_view kStrictRemoved =
    "strict mode has been removed";
/// The context of a database name that does not decode, its decoding error following as the cause.
inline std::string invalidDbName(std::string_view dbName) { return cat({"invalid dbname ", util::quoteText(dbName)}); }
/// The same for a name holding "@", most often a password with a "/" in it and no database after it:
/// what stands before its last "@" is masked, and the cause is one of its own in place of the decoding
/// error, which would quote the bad escape.
inline std::string invalidMaskedDbName(std::string_view dbName) {
    return cat({"invalid dbname ", util::quoteText(cat({"xxxxx", dbName.substr(dbName.rfind('@'))})),
                ": invalid URL escape"});
}
inline std::string invalidBool(std::string_view value) { return cat({"invalid bool value: ", value}); }
/// A network name never holds a ":"; text after one is a password whose "@" was forgotten.
inline std::string maskedNetwork(std::string_view net) {
    auto colon = net.find(':');
    return colon == std::string_view::npos ? std::string(net) : std::string(net.substr(0, colon)) + ":xxxxx";
}
/// `net` is shown whole when user information came before it, so that it cannot hold the password.
inline std::string noDefaultAddress(std::string_view net, bool afterUserinfo) {
    return cat({"default addr for network '", afterUserinfo ? std::string(net) : maskedNetwork(net),
                "' unknown (a MySQL address is written tcp(host:port), as in user:password@tcp(127.0.0.1:3306)/dbname)"});
}
/// A string the grammar reads otherwise than its address says, shown with its password masked.
inline std::string passwordNotSplit(std::string_view masked, bool slashFollows) {
    if (!slashFollows) {
        return cat({"invalid DSN: missing the slash separating the database name after the address in ",
                    util::quoteText(masked),
                    " (write user:password@tcp(host:port)/dbname; the password may keep its \"/\" and \"@\")"});
    }
    return cat({"invalid DSN: an \"@\" or \"/\" after the address of ", util::quoteText(masked),
                " makes the password end elsewhere (percent-encode them there as %40 and %2F)"});
}
inline constexpr std::string_view kPasswordParam =
    "invalid DSN: a password is written before the \"@\" (user:password@tcp(host:port)/dbname), not as a parameter";
inline constexpr std::string_view kHostNotName =
    "invalid DSN: the address in tcp(...) is not a host name or IP address with an optional port";
inline std::string unknownTlsConfig(std::string_view name) {
    return cat({"invalid value / unknown config name: ", name});
}
inline std::string unknownServerPubKey(std::string_view name) {
    return cat({"invalid value / unknown server pub key name: ", name});
}
// Contexts of a value that does not decode; the decoding error follows as the cause.
inline constexpr std::string_view kBadTlsName = "invalid value for TLS config name";
inline constexpr std::string_view kBadServerPubKeyName = "invalid value for server pub key name";
inline constexpr std::string_view kBadConnectionAttributes = "invalid connectionAttributes value";

inline constexpr std::string_view kOutOfMemory = "out of memory";
/// tls=skip-verify against a server that offers no TLS.
inline constexpr std::string_view kNoTls = "TLS requested but server does not support TLS";

// How a held connection was given up without the client losing it; the server's words follow.
/// rejectReadOnly after the server refused a write as read-only.
inline constexpr std::string_view kGivenUpAsReadOnly = "given up by rejectReadOnly after a read-only refusal";
/// checkConnLiveness found that the server spoke or closed the connection while it was idle.
inline constexpr std::string_view kClosedWhileIdle =
    "the server closed the idle connection (found by checkConnLiveness)";

/// A server that did not answer before the run's time-out ran out.
inline std::string timeLimitReached(std::string_view address, std::string_view span) {
    return "connection to server at " + std::string(address) + " failed: time-out of " + std::string(span) + " ran out";
}

inline std::string unknownNetwork(std::string_view net) {
    return "unknown network " + maskedNetwork(net);
}
inline std::string unknownCollation(std::string_view name) { return "unknown collation: " + util::quoteText(name); }

/// A system variable name that is not a plain name; the value is never repeated.
inline std::string unsafeVariableName(std::string_view name) {
    return "invalid DSN: system variable name " + util::quoteText(name) + " is not a plain name";
}
inline std::string malformedVariableLiteral(std::string_view name) {
    return "invalid DSN: the quoted value of system variable " + std::string(name) + " is not a well-formed SQL string";
}

}  // namespace db::mysql::messages
