/*
 * Turns a connection string and the process environment into a ConnConfig, and one target of that
 * config into the keyword list libpq takes. parseConnString first merges the layers of settings
 * into one Settings object, then reads it in steps that build on each other: the password comes
 * before the targets, which copy it, and the targets come before the password file lookup, which
 * fills in theirs. One Failure object words the errors, passing the string through maskPassword
 * first. libpqKeywords later works from the finished config alone and hands parameters libpq has
 * no keyword for to the server through "options".
 */
#include "db/postgres/conn_string.hpp"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <limits>

#include "db/postgres/messages.hpp"
#include "util/host_name.hpp"
#include "util/parse_int.hpp"
#include "util/percent.hpp"
#include "db/postgres/conninfo_forms.hpp"
#include "db/postgres/mask_password.hpp"
#include "db/postgres/passfile.hpp"
#include "db/postgres/service_file.hpp"

namespace db::postgres {
namespace {

namespace msg = messages;

/// Environment variables and the keyword each one sets.
constexpr std::pair<std::string_view, std::string_view> kEnvKeywords[] = {
    {"PGHOST", "host"},
    {"PGPORT", "port"},
    {"PGDATABASE", "database"},
    {"PGUSER", "user"},
    {"PGPASSWORD", "password"},
    {"PGPASSFILE", "passfile"},
    {"PGAPPNAME", "application_name"},
    {"PGCONNECT_TIMEOUT", "connect_timeout"},
    {"PGSSLMODE", "sslmode"},
    {"PGSSLKEY", "sslkey"},
    {"PGSSLCERT", "sslcert"},
    {"PGSSLSNI", "sslsni"},
    {"PGSSLROOTCERT", "sslrootcert"},
    {"PGSSLPASSWORD", "sslpassword"},
    {"PGSSLNEGOTIATION", "sslnegotiation"},
    {"PGTARGETSESSIONATTRS", "target_session_attrs"},
    {"PGSERVICE", "service"},
    {"PGSERVICEFILE", "servicefile"},
    {"PGTZ", "timezone"},
    {"PGOPTIONS", "options"},
};

/// Keywords the client reads itself; every other keyword is a run-time parameter.
constexpr std::string_view kClientKeywords[] = {
    "host",        "port",          "database",       "user",        "password",   "passfile",
    "connect_timeout", "sslmode",   "sslkey",         "sslcert",     "sslrootcert", "sslnegotiation",
    "sslpassword", "sslsni",        "krbspn",         "krbsrvname",  "target_session_attrs",
    "service",     "servicefile",   "statement_cache_capacity", "description_cache_capacity",
    "default_query_exec_mode",
};

// Compared exactly, so "Require" is refused. An unset mode never gets as far as this list:
// configureTls replaces it with "prefer" first.
constexpr std::string_view kSslModes[] = {"disable", "allow", "prefer", "require", "verify-ca", "verify-full"};
constexpr std::string_view kTargetSessionAttrs[] = {"any",     "read-write", "read-only",
                                                    "primary", "standby",    "prefer-standby"};
constexpr std::pair<std::string_view, ExecMode> kExecModes[] = {
    {"cache_statement", ExecMode::CacheStatement}, {"cache_describe", ExecMode::CacheDescribe},
    {"describe_exec", ExecMode::DescribeExec},     {"exec", ExecMode::Exec},
    {"simple_protocol", ExecMode::SimpleProtocol},
};

/// Run-time parameters that the client library takes as keywords of its own.
constexpr std::string_view kLibpqParamKeywords[] = {
    "application_name", "fallback_application_name", "client_encoding", "replication",
    "gssencmode",       "channel_binding",           "keepalives",      "keepalives_idle",
    "keepalives_interval", "keepalives_count",       "tcp_user_timeout", "sslcompression",
    "sslcrl",           "sslcrldir",                 "ssl_min_protocol_version", "ssl_max_protocol_version",
    "requirepeer",
};

// The spellings differ in their first letter too, which is why findTimeZone stops at both "t" and
// "T".
constexpr std::string_view kTimeZoneKeys[] = {"time_zone", "TimeZone", "timezone"};

template <class Range>
bool contains(const Range& range, std::string_view value) {
    return std::ranges::find(range, value) != std::end(range);
}

// The error_code overload keeps a failed check, such as a directory that may not be searched, from
// throwing; such a path counts as absent.
bool pathExists(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::exists(p, ec);
}

// The first socket directory that exists wins, so the order of env.socketDirs matters. The result
// serves both as the lowest-ranking host setting and, in readTargets, for an empty entry in a host
// list.
std::string defaultHost(const Environment& env) {
    for (const auto& dir : env.socketDirs) {
        if (pathExists(dir)) return dir;
    }
    return "localhost";
}

// The bottom layer of mergedSettings. Without a known user name or home directory the settings
// that depend on them stay unset, so no path is built from an empty home.
Settings defaultSettings(const Environment& env) {
    Settings s;
    s.set("host", defaultHost(env));
    s.set("port", "5432");
    if (!env.userName.empty()) s.set("user", env.userName);
    if (!env.homeDir.empty()) {
        const std::filesystem::path home(env.homeDir);
        s.set("passfile", (home / ".pgpass").string());
        s.set("servicefile", (home / ".pg_service.conf").string());
        const auto certDir = home / ".postgresql";
        // The certificate and its key go together, or neither is used.
        if (pathExists(certDir / "postgresql.crt") && pathExists(certDir / "postgresql.key")) {
            s.set("sslcert", (certDir / "postgresql.crt").string());
            s.set("sslkey", (certDir / "postgresql.key").string());
        }
        if (pathExists(certDir / "root.crt")) s.set("sslrootcert", (certDir / "root.crt").string());
    }
    // parseConnString checks this setting against a fixed list that has no empty entry, so a
    // string that does not mention it passes only because of this default.
    s.set("target_session_attrs", "any");
    return s;
}

// A variable that is set but empty counts as unset, so PGHOST="" leaves the default host in place.
// An Environment without a getenv function yields no settings.
Settings environmentSettings(const Environment& env) {
    Settings s;
    if (!env.getenv) return s;
    for (const auto& [var, keyword] : kEnvKeywords) {
        if (auto value = env.getenv(std::string(var)); !value.empty()) s.set(keyword, std::move(value));
    }
    return s;
}

/// The value of the first match of (time_zone|TimeZone|timezone)=(.*?)($|&| ), where "."
/// stops at a line feed; read as the string's own syntax reads it, so a URI's value is
/// percent-decoded and a quoted value loses its quotes.
std::optional<std::string> findTimeZone(std::string_view s) {
    // Each "t" or "T" is a possible start. In "host=db timezone=UTC" the "t" of "host" fits no key
    // and the search moves on to "timezone", giving "UTC".
    for (std::size_t pos = s.find_first_of("tT"); pos != std::string_view::npos; pos = s.find_first_of("tT", pos + 1)) {
        for (std::string_view key : kTimeZoneKeys) {
            // The length check comes before the index, so a key at the very end of the string is
            // not read past.
            if (s.compare(pos, key.size(), key) != 0 || pos + key.size() >= s.size() || s[pos + key.size()] != '=') {
                continue;
            }
            const std::size_t from = pos + key.size() + 1;
            const auto end = s.find_first_of("& \n", from);
            // The value has to end at "&", a space or the end of the string. A line feed met first
            // rules this match out, and the search goes on.
            if (end != std::string_view::npos && s[end] == '\n') continue;
            const std::string_view raw = s.substr(from, end == std::string_view::npos ? end : end - from);
            // If decoding fails, the raw text is returned below instead of an error.
            if (isUri(s)) {
                if (auto decoded = util::percentDecode(raw)) return std::move(*decoded);
            } else if (raw.starts_with('\'')) {
                // Read from the whole rest of the string, not from raw, which stops at the first
                // space: for timezone='a b' raw holds only 'a with its opening quote.
                if (auto value = readKeywordValue(s.substr(from))) return std::move(*value);
            }
            return std::string(raw);
        }
    }
    return std::nullopt;
}

/// Builds the error of a string that does not parse.
class Failure {
public:
    // Only a view is kept, so the string must outlive this object; parseConnString holds both for
    // the length of its call.
    explicit Failure(std::string_view connString) : connString_(connString) {}
    std::unexpected<Error> operator()(std::string_view reason) const {
        return fail(msg::cannotParse(maskPassword(connString_), reason));
    }
    /// The cause stays the error's cause, after the reason in brackets.
    std::unexpected<Error> operator()(std::string_view reason, Error cause) const {
        // The reason goes onto the cause first and the wrapping message second, so the error keeps
        // both the failed step and what made it fail.
        return std::unexpected(wrap(withDetail(std::move(cause), std::string(reason)),
                                    msg::cannotParseString(maskPassword(connString_))));
    }
    std::unexpected<Error> operator()(std::string_view reason, std::string_view cause) const {
        return (*this)(reason, makeError(std::string(cause)));
    }

private:
    std::string_view connString_;
};

/// "dbname" and "database" are one keyword here.
Settings canonical(const Settings& written) {
    // Done before merging, so that a "dbname" in the string replaces the "database" that
    // PGDATABASE set instead of standing beside it.
    Settings s;
    for (const auto& [key, value] : written.entries()) s.set(canonicalKeyword(key), value);
    return s;
}

[[nodiscard]] Result<Settings> readString(std::string_view connString, const Failure& failure) {
    // An empty string is valid: it adds nothing, and the lower layers decide everything.
    if (connString.empty()) return Settings{};
    if (isUri(connString)) {
        // Read otherwise, pieces of the password would become a host to look up or a database to ask for.
        if (!readsUserinfoAsMeant(connString)) return failure(msg::kParseAsUrl, msg::kUnencodedInPassword);
        auto s = parseUriSettings(connString);
        if (!s) return failure(msg::kParseAsUrl, std::move(s.error()));
        return canonical(*s);
    }
    auto s = parseKeywordValueSettings(connString);
    if (!s) return failure(msg::kParseAsKeywordValue, std::move(s.error()));
    return canonical(*s);
}

// Zero is let through the parser so that it gets the out-of-range message of its own. The upper
// bound of 65535 makes the cast lossless.
[[nodiscard]] Result<std::uint16_t> parsePort(std::string_view text) {
    auto n = util::parseInteger(text, 0, 65535, util::Sign::Refused);
    if (!n) return std::unexpected(std::move(n.error()));
    if (*n == 0) return fail(std::string(msg::kPortOutsideRange));
    return static_cast<std::uint16_t>(*n);
}

// The result has at least one element: "" gives one empty part, "a,b" gives two, and "a," gives
// "a" and an empty part. readTargets relies on this when it takes ports[0].
std::vector<std::string> splitList(const std::string& list) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const auto comma = list.find(',', start);
        parts.push_back(list.substr(start, comma == std::string::npos ? comma : comma - start));
        if (comma == std::string::npos) return parts;
        start = comma + 1;
    }
}

/// Validates the TLS settings and applies the modes that raise sslmode.
[[nodiscard]] Result<void> configureTls(ConnConfig& c, const Settings& s, bool anyTcp) {
    // The mode as written is validated before anything raises it, so a misspelt sslmode is an
    // error even when sslrootcert would replace it.
    c.sslMode = s.get("sslmode");
    if (c.sslMode.empty()) c.sslMode = "prefer";
    if (!contains(kSslModes, c.sslMode)) return fail(std::string(msg::kSslModeInvalid));
    c.sslNegotiation = s.get("sslnegotiation");
    if (!c.sslNegotiation.empty() && c.sslNegotiation != "postgres" && c.sslNegotiation != "direct") {
        return fail(std::string(msg::kSslNegotiationInvalid));
    }
    // Only "prefer", written or defaulted, is raised here; "disable" and "allow" stay as they are.
    if (c.sslNegotiation == "direct" && c.sslMode == "prefer") c.sslMode = "require";
    c.sslRootCert = s.get("sslrootcert");
    // This overrides whatever mode was given, "disable" included, and so has to come before the
    // certificate check below, which depends on the final mode.
    if (c.sslRootCert == "system") c.sslMode = "verify-full";
    c.sslCert = s.get("sslcert");
    c.sslKey = s.get("sslkey");
    // The two emptiness tests differ exactly when one of the pair is missing. The check is skipped
    // when each host is a socket path or TLS is off, as the files then play no part.
    if (anyTcp && c.sslMode != "disable" && c.sslCert.empty() != c.sslKey.empty()) {
        return fail(std::string(msg::kCertWithoutKey));
    }
    c.sslPassword = s.get("sslpassword");
    c.sslSni = s.get("sslsni");
    return {};
}

// An absent key means 512. The bounds are those of a 32-bit integer, so the cast keeps the value.
[[nodiscard]] Result<int> parseCapacity(const Settings& s, std::string_view key) {
    if (!s.has(key)) return 512;
    auto n = util::parseInteger(s.get(key), std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
    if (!n) return std::unexpected(std::move(n.error()));
    return static_cast<int>(*n);
}

/// Built-in defaults < environment < service file entry < the string itself.
[[nodiscard]] Result<Settings> mergedSettings(std::string_view connString, const Environment& env,
                                              const Failure& failure) {
    const Settings defaults = defaultSettings(env);
    const Settings fromEnv = environmentSettings(env);
    auto fromString = readString(connString, failure);
    if (!fromString) return std::unexpected(std::move(fromString.error()));
    // This first merge serves to find out whether a service is named and in which file, since the
    // defaults, the environment or the string may supply either.
    Settings s = defaults;
    s.merge(fromEnv);
    s.merge(*fromString);
    if (!s.has("service")) return s;
    auto service = readServiceSettings(s.get("servicefile"), s.get("service"));
    if (!service) return failure(msg::kReadService, std::move(service.error()));
    // Built again from the bottom, because the service entry belongs between two layers already
    // merged. With PGUSER=a, user b in the service and user=c in the string, the result is c;
    // without the string's user it is b.
    s = defaults;
    s.merge(fromEnv);
    s.merge(*service);
    s.merge(*fromString);
    return s;
}

/// Every keyword the client does not read itself, then the zone the string names anywhere.
void readRuntimeParams(ConnConfig& c, const Settings& s, std::string_view connString) {
    for (const auto& [key, value] : s.entries()) {
        if (!contains(kClientKeywords, key)) c.runtimeParams.emplace_back(key, value);
    }
    // Set from the string alone. A zone from PGTZ or the service file still reaches runtimeParams
    // through the loop above but leaves c.timeZone empty.
    c.timeZone = findTimeZone(connString);
    if (!c.timeZone) return;
    const auto it = std::ranges::find_if(c.runtimeParams, [](const auto& p) { return p.first == "timezone"; });
    if (it != c.runtimeParams.end()) {
        // Replacing the value keeps "timezone" from being listed twice with two different zones.
        it->second = *c.timeZone;
    } else {
        c.runtimeParams.emplace_back("timezone", *c.timeZone);
    }
}

/// The n-th host with the n-th port, or the first port when the list of ports is shorter.
[[nodiscard]] Result<void> readTargets(ConnConfig& c, const Settings& s, const Environment& env,
                                       const Failure& failure) {
    const auto hosts = splitList(s.get("host"));
    const auto ports = splitList(s.get("port"));
    // A host starting with "/" is a socket directory; one that does not is enough to make the
    // certificate check in configureTls apply.
    const bool anyTcp = std::ranges::any_of(hosts, [](const std::string& h) { return !h.starts_with('/'); });
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        // Checked before any lookup: a host holding "@" is most often the rest of a password.
        if (!util::couldBeHostName(hosts[i])) return failure(msg::kInvalidHost, msg::kHostNotName);
        // With hosts a,b,c and ports 5433,5434, c gets 5433. Ports beyond the last host are not
        // looked at.
        auto port = parsePort(i < ports.size() ? ports[i] : ports[0]);
        if (!port) return failure(msg::kInvalidPort, std::move(port.error()));
        // Copies c.password, which therefore has to be set before this function runs.
        c.targets.push_back(Target{hosts[i].empty() ? defaultHost(env) : hosts[i], *port, c.password});
        // TLS settings are shared by the targets, so they are read once. Doing it after the first
        // host and port means that an error in those is reported ahead of a TLS error.
        if (i == 0) {
            if (auto ok = configureTls(c, s, anyTcp); !ok) return failure(msg::kConfigureTls, std::move(ok.error()));
        }
    }
    return {};
}

/// A path that cannot exist, handed to the client library in place of a password file we refused:
/// it would read the file again and print its own warning.
constexpr std::string_view kNoPassfile = "/dev/null/refused-password-file";

// Runs only when no password was configured, and needs the targets, user, database and passfile
// already in c. It overwrites each target's password, leaving it empty where no entry matches.
void lookUpPasswords(ConnConfig& c) {
    auto [entries, warning] = readPassfile(c.passfile);
    if (!warning.empty()) {
        c.passfileWarning = std::move(warning);
        c.passfile = kNoPassfile;
    }
    // The server takes the user name for the database when none is given.
    const std::string& database = c.database.empty() ? c.user : c.database;
    for (auto& t : c.targets) {
        // Looked up per target, because host and port are part of the match and two targets may
        // have different passwords.
        t.password = findPassword(entries, t.host, std::to_string(t.port), database, c.user).value_or("");
    }
}

// Both capacities are checked even when the execution mode makes no mention of a cache. An absent
// mode leaves c.execMode at its initial value, while an unknown one is an error.
[[nodiscard]] Result<void> readStatementHandling(ConnConfig& c, const Settings& s, const Failure& failure) {
    auto statements = parseCapacity(s, "statement_cache_capacity");
    if (!statements) return failure(msg::kInvalidStatementCache, std::move(statements.error()));
    c.statementCacheCapacity = *statements;
    auto descriptions = parseCapacity(s, "description_cache_capacity");
    if (!descriptions) return failure(msg::kInvalidDescriptionCache, std::move(descriptions.error()));
    c.descriptionCacheCapacity = *descriptions;
    if (!s.has("default_query_exec_mode")) return {};
    const std::string mode = s.get("default_query_exec_mode");
    const auto it = std::ranges::find_if(kExecModes, [&](const auto& m) { return m.first == mode; });
    if (it == std::end(kExecModes)) return failure(msg::kInvalidExecMode);
    c.execMode = it->second;
    return {};
}

/// Writes a value for the library's "options", where white space separates arguments.
std::string escapeOption(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') out += '\\';
        out += c;
    }
    return out;
}

}  // namespace

Environment systemEnvironment() {
    Environment env;
    // Unset and empty variables look the same to callers, which test for emptiness only.
    env.getenv = [](const std::string& name) {
        const char* v = std::getenv(name.c_str());
        return v ? std::string(v) : std::string();
    };
    // sysconf may return -1 when there is no fixed limit, hence the fallback size.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd pw{};
    passwd* found = nullptr;
    // A return of 0 with a null result means the user has no entry, so both are tested. The fields
    // of pw point into buf, and assigning them to strings copies them before buf goes away.
    if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found) {
        env.userName = found->pw_name ? found->pw_name : "";
        env.homeDir = found->pw_dir ? found->pw_dir : "";
    }
    // $HOME comes first, as the client library takes it for its own files.
    if (auto home = env.getenv("HOME"); !home.empty()) env.homeDir = std::move(home);
    // $USER is only a fallback for a missing account name, unlike $HOME, which replaces the
    // account's directory.
    if (env.userName.empty()) env.userName = env.getenv("USER");
    return env;
}

// Stops at the first failure and returns it, so the order of the steps decides which of several
// mistakes gets reported. A password file warning is no failure: it is stored in the config.
Result<ConnConfig> parseConnString(std::string_view connString, const Environment& env) {
    const Failure failure(connString);
    auto merged = mergedSettings(connString, env, failure);
    if (!merged) return std::unexpected(std::move(merged.error()));
    const Settings& s = *merged;

    ConnConfig c;
    c.database = s.get("database");
    c.user = s.get("user");
    c.password = s.get("password");
    c.passfile = s.get("passfile");
    c.krbSrvName = s.get("krbsrvname");
    c.krbSpn = s.get("krbspn");
    if (s.has("connect_timeout")) {
        // The full 64-bit range is accepted so that a negative number gets its own message instead
        // of a parse error.
        auto seconds = util::parseInteger(s.get("connect_timeout"), std::numeric_limits<std::int64_t>::min(),
                                    std::numeric_limits<std::int64_t>::max());
        if (!seconds) return failure(msg::kInvalidConnectTimeout, std::move(seconds.error()));
        if (*seconds < 0) return failure(msg::kInvalidConnectTimeout, msg::kNegativeTimeout);
        c.connectTimeout = std::chrono::seconds{*seconds};
    }
    readRuntimeParams(c, s, connString);
    if (auto ok = readTargets(c, s, env, failure); !ok) return std::unexpected(std::move(ok.error()));
    // Must follow readTargets, which creates the targets this fills in. A password from any layer
    // of settings skips the file altogether.
    if (c.password.empty()) lookUpPasswords(c);
    c.targetSessionAttrs = s.get("target_session_attrs");
    if (!contains(kTargetSessionAttrs, c.targetSessionAttrs)) {
        return failure(msg::unknownTargetSessionAttrs(c.targetSessionAttrs));
    }
    if (auto ok = readStatementHandling(c, s, failure); !ok) return std::unexpected(std::move(ok.error()));
    return c;
}

// Describes a single target, so a config with several hosts needs one call for each. The password
// comes from the target, since config.password stays empty when the password file supplied it.
std::vector<std::pair<std::string, std::string>> libpqKeywords(const ConnConfig& config, std::size_t targetIndex) {
    // Every caller walks config.targets, so the index is always one of them.
    const Target& target = config.targets[targetIndex];
    std::vector<std::pair<std::string, std::string>> out;
    // Empty values are left out, so an unset setting does not appear in the list at all.
    auto add = [&](std::string_view key, std::string_view value) {
        if (!value.empty()) out.emplace_back(key, value);
    };
    add("host", target.host);
    add("port", std::to_string(target.port));
    add("dbname", config.database);
    add("user", config.user);
    add("password", target.password);
    add("passfile", config.passfile);
    // A zero timeout is still passed, as "0", because only empty text is dropped.
    add("connect_timeout", std::to_string(config.connectTimeout.count()));
    add("sslmode", config.sslMode);
    add("sslrootcert", config.sslRootCert);
    add("sslcert", config.sslCert);
    add("sslkey", config.sslKey);
    add("sslpassword", config.sslPassword);
    add("sslsni", config.sslSni);
    // Only a direct start needs saying; libraries too old for the keyword then refuse it.
    if (config.sslNegotiation == "direct") add("sslnegotiation", config.sslNegotiation);
    add("krbsrvname", config.krbSrvName);
    add("target_session_attrs", config.targetSessionAttrs);

    // The options given come first, as written; each other parameter follows as "-c name=value".
    std::string given, settings;
    for (const auto& [key, value] : config.runtimeParams) {
        if (key == "options") {
            given = value;
        } else if (contains(kLibpqParamKeywords, key)) {
            add(key, value);
        } else {
            settings += msg::cat({settings.empty() ? "" : " ", "-c ", escapeOption(key), "=", escapeOption(value)});
        }
    }
    // The joining space is added only when both parts have text. If neither has, the result is
    // empty and add drops the keyword.
    add("options", given.empty() || settings.empty() ? given + settings : given + " " + settings);
    return out;
}

}  // namespace db::postgres
