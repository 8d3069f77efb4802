#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/error.hpp"

namespace db::postgres {

/// How statements are sent: prepared and cached, described and cached, described each time,
/// sent with parameters unprepared, or as plain text.
enum class ExecMode { CacheStatement, CacheDescribe, DescribeExec, Exec, SimpleProtocol };

/// One server to try.
struct Target {
    std::string host;  // name, address, or a socket directory when it begins with "/"
    std::uint16_t port = 5432;
    std::string password;  // the one given, else this server's password-file entry, else empty

    bool unixSocket() const { return host.starts_with('/'); }
};

/// A parsed connection string, with defaults, environment and service file applied.
struct ConnConfig {
    std::vector<Target> targets;  // tried in order; never empty
    std::string user;
    std::string password;  // as given; see Target::password
    std::string database;  // empty: the server's default
    std::string passfile;
    std::string passfileWarning;  // why the password file was not used; empty when it was or none was needed

    std::string sslMode = "prefer";  // after sslrootcert=system and sslnegotiation=direct raised it
    std::string sslRootCert;         // a file, or "system" for the system's certificate store
    std::string sslCert;
    std::string sslKey;
    std::string sslPassword;
    std::string sslSni;          // empty: on
    std::string sslNegotiation;  // empty, "postgres" or "direct"
    std::string krbSrvName;
    std::string krbSpn;
    std::chrono::seconds connectTimeout{0};  // zero: wait as long as it takes
    std::string targetSessionAttrs = "any";

    /// Sent to the server in the start-up of each connection, in order.
    std::vector<std::pair<std::string, std::string>> runtimeParams;
    /// The zone named by time_zone=, TimeZone= or timezone= anywhere in the string; it is also
    /// the run-time parameter "timezone".
    std::optional<std::string> timeZone;

    int statementCacheCapacity = 512;
    int descriptionCacheCapacity = 512;
    ExecMode execMode = ExecMode::CacheStatement;
};

/// Where the defaults come from; tests make their own.
struct Environment {
    std::function<std::string(const std::string& name)> getenv;  // empty text when unset
    std::string homeDir;                                          // empty: unknown
    std::string userName;                                         // empty: unknown
    /// The first that exists is the default host.
    std::vector<std::string> socketDirs{"/var/run/postgresql", "/private/tmp", "/tmp"};
};

/// The process environment, the home directory ($HOME, else the effective user's) and the
/// effective user's login name.
Environment systemEnvironment();

/// Parses a URI ("postgres://", "postgresql://") or keyword/value connection string. Errors read
/// "cannot parse `<string with passwords masked>`: <reason> (<cause>)".
[[nodiscard]] Result<ConnConfig> parseConnString(std::string_view connString, const Environment& env);

/// The keyword/value pairs for the client library to connect to target `targetIndex` alone,
/// with every non-empty setting written out (the library treats an empty one as not given).
/// Run-time parameters the library has a keyword for (application_name, client_encoding, ...)
/// go under that keyword; the others join "options" as "-c name=value", white space and
/// backslashes escaped.
std::vector<std::pair<std::string, std::string>> libpqKeywords(const ConnConfig& config, std::size_t targetIndex);

}  // namespace db::postgres
