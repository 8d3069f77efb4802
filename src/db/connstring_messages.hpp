/*
 * Supplies the wording of connection-string errors, as constexpr views for fixed texts and as
 * functions returning a new std::string where a value is filled in. The pieces are meant to be
 * combined: pgCannotParse joins a masked string, a reason and a cause, and mysqlUnknownNetwork
 * passes its argument through maskedNetwork first. Nothing here keeps state or creates an Error;
 * callers do that with the finished text. Some functions repeat their argument exactly as given,
 * so a caller must not hand them text that may hold a password.
 */
#pragma once

#include <string>
#include <string_view>

#include "db/error.hpp"
#include "util/messages.hpp"
#include "util/text_quote.hpp"

/// The texts the PostgreSQL and MySQL connection-string parsers report.
namespace db::connstring_messages {

using util::messages::cat;

// MySQL.
inline constexpr std::string_view kMysqlNoSlash = "invalid DSN: missing the slash separating the database name";
inline constexpr std::string_view kMysqlAddrNotTerminated =
    "invalid DSN: network address not terminated (missing closing brace)";
inline constexpr std::string_view kMysqlUnescapedParam = "invalid DSN: did you forget to escape a param value?";
inline constexpr std::string_view kMysqlUnsafeCollation =
    "invalid DSN: interpolateParams can not be used with unsafe collations";
// Unlike the texts above, this one carries no "invalid DSN: " prefix.
inline constexpr std::string_view kMysqlStrictRemoved =
    "strict mode has been removed";
// The name goes through quoteText, while the cause is appended as it is.
inline std::string mysqlInvalidDbName(std::string_view dbName, std::string_view cause) {
    return cat({"invalid dbname ", util::quoteText(dbName), ": ", cause});
}
inline std::string mysqlInvalidBool(std::string_view value) { return cat({"invalid bool value: ", value}); }
/// A network name never holds a ":"; text after one is a password whose "@" was forgotten.
inline std::string maskedNetwork(std::string_view net) {
    // The cut is at the first colon, so a password with colons of its own is hidden whole:
    // "tcp:a:b" becomes "tcp:xxxxx". Without a colon the name is copied unchanged, and an empty
    // one stays empty.
    auto colon = net.find(':');
    return colon == std::string_view::npos ? std::string(net) : std::string(net.substr(0, colon)) + ":xxxxx";
}
// Masks the name itself, so callers may pass the raw text: "tcp:abc" reads "default addr for
// network 'tcp:xxxxx' unknown".
inline std::string mysqlUnknownNetwork(std::string_view net) {
    return cat({"default addr for network '", maskedNetwork(net), "' unknown"});
}
inline std::string mysqlUnknownTlsConfig(std::string_view name) {
    return cat({"invalid value / unknown config name: ", name});
}
inline std::string mysqlUnknownServerPubKey(std::string_view name) {
    return cat({"invalid value / unknown server pub key name: ", name});
}
inline std::string mysqlBadTlsName(std::string_view cause) { return cat({"invalid value for TLS config name: ", cause}); }
inline std::string mysqlBadServerPubKeyName(std::string_view cause) {
    return cat({"invalid value for server pub key name: ", cause});
}
inline std::string mysqlBadConnectionAttributes(std::string_view cause) {
    return cat({"invalid connectionAttributes value: ", cause});
}

// PostgreSQL: "cannot parse `%s`: %s (%s)" with the masked string, a reason and the cause.
inline std::string pgCannotParse(std::string_view masked, std::string_view reason, std::string_view cause) {
    // An empty cause drops the parentheses too. With kPgPort as the reason the text ends in ":
    // invalid port"; with kPgPortOutsideRange as the cause it ends in ": invalid port (outside
    // range)". The first argument is printed as given, so it must be masked before the call.
    if (cause.empty()) return cat({"cannot parse `", masked, "`: ", reason});
    return cat({"cannot parse `", masked, "`: ", reason, " (", cause, ")"});
}
inline constexpr std::string_view kPgAsUrl = "failed to parse as URL";
inline constexpr std::string_view kPgAsKeywordValue = "failed to parse as keyword/value";
inline constexpr std::string_view kPgService = "failed to read service";
inline constexpr std::string_view kPgConnectTimeout = "invalid connect_timeout";
inline constexpr std::string_view kPgPort = "invalid port";
inline constexpr std::string_view kPgTls = "failed to configure TLS";
inline std::string pgUnknownTargetSessionAttrs(std::string_view value) {
    return cat({"unknown target_session_attrs value: ", value});
}
inline constexpr std::string_view kPgStatementCache = "cannot parse statement_cache_capacity";
inline constexpr std::string_view kPgDescriptionCache = "cannot parse description_cache_capacity";
inline constexpr std::string_view kPgExecMode = "invalid default_query_exec_mode";

inline constexpr std::string_view kPgInvalidKeywordValue = "invalid keyword/value";
inline constexpr std::string_view kPgUnterminatedQuote = "unterminated quoted string in connection info string";
// Brackets keep the colons of an IPv6 address apart from the one before the port, as in
// [::1]:5432.
inline constexpr std::string_view kPgMissingBracket = "missing ']' in host";
inline constexpr std::string_view kPgEmptyBracket = "empty '[]' host";
inline constexpr std::string_view kPgQueryWithoutEquals = "query parameter without \"=\"";
inline constexpr std::string_view kPgQueryWithoutName = "query parameter without a name";
inline constexpr std::string_view kPgQueryTwoEquals = "query parameter with a second \"=\"";
// %00 decodes to a NUL byte, which would end the value early in the PostgreSQL protocol, where
// strings are NUL-terminated.
inline constexpr std::string_view kPgEscapedNul = "%00 in a value";
inline std::string pgAfterBracket(std::string_view rest) { return cat({"invalid port ", util::quoteText(rest), " after host"}); }
/// Percent-decoding a password fails without repeating any of it.
inline constexpr std::string_view kPgPasswordEscape = "invalid URL escape in password";
inline constexpr std::string_view kPgNegativeTimeout = "negative timeout";
inline constexpr std::string_view kPgPortOutsideRange = "outside range";
inline constexpr std::string_view kPgSslModeInvalid = "sslmode is invalid";
inline constexpr std::string_view kPgSslNegotiationInvalid = "sslnegotiation is invalid";
// The raw string literal lets the double quotes stand without backslashes.
inline constexpr std::string_view kPgCertWithoutKey = R"(both "sslcert" and "sslkey" are required)";
inline std::string pgServiceFileUnreadable(std::string_view path) { return cat({"failed to read service file: ", path}); }
inline std::string pgServiceFileLine(std::string_view path, int line, std::string_view problem) {
    return cat({"failed to read service file: ", path, ": line ", std::to_string(line), " ", problem});
}
inline constexpr std::string_view kPgServiceLineNoEquals = "has no \"=\"";
inline constexpr std::string_view kPgServiceLineOutside = "is not in a section";
inline std::string pgServiceNotFound(std::string_view name) { return cat({"unable to find service: ", name}); }

// What stands in for a password in a PostgreSQL message.
inline constexpr std::string_view kPgMaskedUserinfo = "xxxxx";
// Holds the keyword as well as the mask, so it replaces a whole password=... pair, not just the
// value.
inline constexpr std::string_view kPgMaskedKeyword = "password=xxxxx";
// Holds both delimiters, so it replaces the text from the colon through the "@" and the URL keeps
// its shape.
inline constexpr std::string_view kPgMaskedColonAt = ":xxxxxx@";

}  // namespace db::connstring_messages
