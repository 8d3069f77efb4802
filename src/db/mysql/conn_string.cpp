/*
 * Turns a connection string into a ConnConfig, or into an error that says what is wrong with it.
 * parseConnString first compares where findAddress and the grammar each end the user information,
 * and refuses a string on which they disagree unless a known network settles it. The grammar then
 * splits from the right, at the last "/" and the last "@" before it, and hands the parameters one
 * by one to setParam. normalize must run last, since its defaults and checks depend on fields that
 * any parameter may have set. host() and port() split the stored address again on each call.
 */
#include "db/mysql/conn_string.hpp"

#include <algorithm>
#include <limits>

#include "db/mysql/mask_password.hpp"
#include "db/mysql/messages.hpp"
#include "util/ascii.hpp"
#include "util/duration.hpp"
#include "util/host_name.hpp"
#include "util/parse_int.hpp"
#include "util/password_key.hpp"
#include "util/percent.hpp"
#include "util/query_string.hpp"
#include "util/time_zone.hpp"

namespace db::mysql {
namespace {

namespace msg = messages;
using Nanos = std::chrono::nanoseconds;

/// Collations whose multi-byte characters can hide a backslash from client-side interpolation.
constexpr std::string_view kUnsafeCollations[] = {
    "big5_chinese_ci",   "sjis_japanese_ci", "gbk_chinese_ci", "big5_bin",           "gb2312_bin",
    "gbk_bin",           "sjis_bin",         "cp932_japanese_ci", "cp932_bin",       "gb18030_chinese_ci",
    "gb18030_bin",       "gb18030_unicode_520_ci",
};

// Only these spellings count: "yes" or "tRUE" give nothing, which setBool reports as an error but
// setTls takes as a sign to try other readings.
std::optional<bool> readBool(std::string_view v) {
    if (v == "1" || v == "true" || v == "TRUE" || v == "True") return true;
    if (v == "0" || v == "false" || v == "FALSE" || v == "False") return false;
    return std::nullopt;
}

// Both are views into the text given to splitHostPort and must not outlive it.
struct HostPort {
    std::string_view host, port;
};

/// "host:port" or "[v6]:port"; nothing when the text has no port or is malformed.
std::optional<HostPort> splitHostPort(std::string_view addr) {
    const auto colon = addr.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view host;
    std::size_t openFrom = 0, closeFrom = 0;
    if (addr[0] == '[') {
        const auto end = addr.find(']');
        // The last colon must directly follow the bracket. "[::1]:3307" has end 4 and colon 5,
        // giving "::1" and "3307"; in "[::1]" the last colon is at 2, inside the brackets, so
        // there is no port.
        if (end == std::string_view::npos || end + 1 != colon) return std::nullopt;
        host = addr.substr(1, end - 1);
        openFrom = 1;
        closeFrom = end + 1;
    } else {
        host = addr.substr(0, colon);
        // A second colon without brackets means a bare IPv6 address: "::1" would otherwise split
        // into host ":" and port "1".
        if (host.find(':') != std::string_view::npos) return std::nullopt;
    }
    // Looks for stray brackets, starting past the pair already accepted, so "a]b:1" is malformed.
    if (addr.find('[', openFrom) != std::string_view::npos) return std::nullopt;
    if (addr.find(']', closeFrom) != std::string_view::npos) return std::nullopt;
    // The port is not checked here and may be empty: "db:" yields host "db" and port "", so
    // withDefaultPort leaves that address as it is.
    return HostPort{host, addr.substr(colon + 1)};
}

// "db" becomes "db:3306", "::1" and "[::1]" both become "[::1]:3306", and "db:3307" stays.
std::string withDefaultPort(std::string_view addr) {
    if (splitHostPort(addr)) return std::string(addr);
    // An IPv6 address needs brackets before a port can follow; it may have them already.
    const bool bare = addr.find(':') != std::string_view::npos && !(addr.starts_with('[') && addr.ends_with(']'));
    if (bare) return msg::cat({"[", addr, "]:3306"});
    return msg::cat({addr, ":3306"});
}

[[nodiscard]] Result<void> setBool(bool& field, std::string_view value) {
    const auto b = readBool(value);
    if (!b) return fail(msg::invalidBool(value));
    field = *b;
    return {};
}

[[nodiscard]] Result<void> setDuration(std::optional<Nanos>& field, std::string_view value) {
    auto d = util::parseDuration(value);
    if (!d) return std::unexpected(std::move(d.error()));
    field = *d;
    return {};
}

// Replaces the field only when decoding succeeds; `context` is wrapped around the decoder's error
// to tell which parameter failed.
[[nodiscard]] Result<void> setDecoded(std::string& field, std::string_view value, std::string_view context) {
    auto decoded = util::percentDecode(value, util::PlusSign::Space);
    if (!decoded) return std::unexpected(wrap(std::move(decoded.error()), std::string(context)));
    field = std::move(*decoded);
    return {};
}

/// The boolean parameters, by name.
struct BoolParam {
    std::string_view name;
    bool ConnConfig::*field;
};
// Names match exactly, case included. One that is missing here is not refused: setParam ends up
// storing it as a server system variable, so a new client option must be listed.
constexpr BoolParam kBoolParams[] = {
    {"allowAllFiles", &ConnConfig::allowAllFiles},
    {"allowCleartextPasswords", &ConnConfig::allowCleartextPasswords},
    {"allowFallbackToPlaintext", &ConnConfig::allowFallbackToPlaintext},
    {"allowNativePasswords", &ConnConfig::allowNativePasswords},
    {"allowOldPasswords", &ConnConfig::allowOldPasswords},
    {"checkConnLiveness", &ConnConfig::checkConnLiveness},
    {"clientFoundRows", &ConnConfig::clientFoundRows},
    {"columnsWithAlias", &ConnConfig::columnsWithAlias},
    {"compress", &ConnConfig::compress},
    {"interpolateParams", &ConnConfig::interpolateParams},
    {"multiStatements", &ConnConfig::multiStatements},
    {"parseTime", &ConnConfig::parseTime},
    {"rejectReadOnly", &ConnConfig::rejectReadOnly},
};

// The fields are optional so that a span of zero differs from none given; applyOptions sets a
// client time-out only when there is a value.
struct DurationParam {
    std::string_view name;
    std::optional<Nanos> ConnConfig::*field;
};
constexpr DurationParam kDurationParams[] = {
    {"readTimeout", &ConnConfig::readTimeout},
    {"timeTruncate", &ConnConfig::timeTruncate},
    {"timeout", &ConnConfig::timeout},
    {"writeTimeout", &ConnConfig::writeTimeout},
};

// Stores one spelling per meaning, as normalize and later code compare exact text: "1" becomes
// "true" and "Skip-Verify" becomes "skip-verify". Any other value is kept decoded, for normalize
// to refuse if it is still not a known word.
[[nodiscard]] Result<void> setTls(ConnConfig& cfg, std::string_view value) {
    if (const auto b = readBool(value)) {
        cfg.tls = *b ? "true" : "false";
        return {};
    }
    const std::string lower = util::asciiLower(value);
    if (lower == "skip-verify" || lower == "preferred") {
        cfg.tls = lower;
        return {};
    }
    return setDecoded(cfg.tls, value, msg::kBadTlsName);
}

[[nodiscard]] Result<void> setSystemVariable(ConnConfig& cfg, std::string_view name, std::string_view value) {
    auto decoded = util::percentDecode(value, util::PlusSign::Space);
    if (!decoded) return std::unexpected(std::move(decoded.error()));
    auto same = [&](const auto& v) { return v.first == name; };
    const auto it = std::find_if(cfg.systemVariables.begin(), cfg.systemVariables.end(), same);
    if (it != cfg.systemVariables.end()) {
        // A repeated name takes the new value but keeps its first place, and the variables are
        // sent in this order: "a=1&b=2&a=3" sets a to 3, then b to 2.
        it->second = std::move(*decoded);
    } else {
        cfg.systemVariables.emplace_back(std::string(name), std::move(*decoded));
    }
    return {};
}

[[nodiscard]] Result<void> setParam(ConnConfig& cfg, std::string_view name, std::string_view value) {
    for (const auto& p : kBoolParams) {
        if (p.name == name) return setBool(cfg.*p.field, value);
    }
    for (const auto& p : kDurationParams) {
        if (p.name == name) return setDuration(cfg.*p.field, value);
    }
    if (name == "charset") {
        // The character set and collation are stored as written, without percent-decoding.
        cfg.charset = value;
    } else if (name == "collation") {
        cfg.collation = value;
    } else if (name == "loc") {
        auto zone = util::percentDecode(value, util::PlusSign::Space);
        if (!zone) return std::unexpected(std::move(zone.error()));
        if (auto ok = util::checkZoneName(*zone); !ok) return ok;
        cfg.loc = zone->empty() ? "UTC" : std::move(*zone);
    } else if (name == "maxAllowedPacket") {
        // Zero and negative numbers are accepted too; applyOptions passes the limit on only when
        // it is above zero.
        auto n = util::parseInteger(value, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max());
        if (!n) return std::unexpected(std::move(n.error()));
        cfg.maxAllowedPacket = *n;
    } else if (name == "serverPubKey") {
        return setDecoded(cfg.serverPubKey, value, msg::kBadServerPubKeyName);
    } else if (name == "connectionAttributes") {
        return setDecoded(cfg.connectionAttributes, value, msg::kBadConnectionAttributes);
    } else if (name == "tls") {
        return setTls(cfg, value);
    } else if (name == "strict") {
        // Needs its own branch, or the name would fall through and be sent to the server as a
        // system variable.
        return fail(std::string(msg::kStrictRemoved));
    } else {
        return setSystemVariable(cfg, name, value);
    }
    return {};
}

[[nodiscard]] Result<void> parseParams(ConnConfig& cfg, std::string_view params) {
    for (const auto& pair : util::splitQuery(params)) {
        // A name without "=" is skipped silently: "parseTime&loc=UTC" sets only loc.
        if (!pair.hasEquals) continue;
        // Sent on as a system variable, it would reach the server in a SET statement.
        if (util::namesPassword(pair.name)) return fail(std::string(msg::kPasswordParam));
        if (auto ok = setParam(cfg, pair.name, pair.value); !ok) return ok;
    }
    return {};
}

/// Defaults that depend on other fields, and checks across fields. `afterUserinfo`: the network
/// name followed an "@", so no part of the password can be in it.
[[nodiscard]] Result<void> normalize(ConnConfig& cfg, bool afterUserinfo) {
    if (cfg.interpolateParams && std::ranges::find(kUnsafeCollations, cfg.collation) != std::end(kUnsafeCollations)) {
        return fail(std::string(msg::kUnsafeCollation));
    }
    if (cfg.net.empty()) cfg.net = "tcp";
    if (cfg.addr.empty()) {
        if (cfg.net == "tcp") {
            cfg.addr = "127.0.0.1:3306";
        } else if (cfg.net == "unix") {
            cfg.addr = "/tmp/mysql.sock";
        } else {
            // "tcp4" and "tcp6" also arrive here when no address is given, as only plain "tcp" has
            // a default one.
            return fail(msg::noDefaultAddress(cfg.net, afterUserinfo));
        }
    } else if (cfg.net == "tcp") {
        cfg.addr = withDefaultPort(cfg.addr);
    }
    // Checked before any lookup, as a resolver would pass on whatever it is given.
    if (cfg.net.starts_with("tcp") && !util::couldBeHostName(cfg.host())) {
        return fail(std::string(msg::kHostNotName));
    }
    // Runs after all parameters, so "preferred" overrides an explicit
    // allowFallbackToPlaintext=false.
    if (cfg.tls == "preferred") {
        cfg.allowFallbackToPlaintext = true;
    } else if (!cfg.tls.empty() && cfg.tls != "true" && cfg.tls != "false" && cfg.tls != "skip-verify") {
        // No named configurations can be registered with this tool.
        return fail(msg::unknownTlsConfig(cfg.tls));
    }
    // Likewise no server public keys.
    if (!cfg.serverPubKey.empty()) return fail(msg::unknownServerPubKey(cfg.serverPubKey));
    return {};
}

/// The string read by the grammar: the database after the last "/", the user information up to the
/// last "@" before it.
[[nodiscard]] Result<ConnConfig> parseAsWritten(std::string_view dsn) {
    ConnConfig cfg;
    cfg.net.clear();
    bool afterUserinfo = false;
    // The database name follows the last "/": the password and the address may hold slashes.
    const auto slash = dsn.rfind('/');
    if (slash == std::string_view::npos) {
        // An empty string is accepted and gets every default from normalize.
        if (!dsn.empty()) return fail(std::string(msg::kNoSlash));
    } else {
        if (slash > 0) {
            const std::string_view left = dsn.substr(0, slash);
            const auto at = left.rfind('@');
            std::size_t netStart = 0;
            if (at != std::string_view::npos) {
                const std::string_view userinfo = left.substr(0, at);
                // The first colon ends the user name, so a password may hold colons but a user
                // name can't: "app:a:b" is user "app" with password "a:b". Neither is
                // percent-decoded.
                const auto colon = userinfo.find(':');
                cfg.user = userinfo.substr(0, colon);
                if (colon != std::string_view::npos) cfg.password = userinfo.substr(colon + 1);
                netStart = at + 1;
                afterUserinfo = true;
            }
            std::string_view netAddr = left.substr(netStart);
            if (const auto paren = netAddr.find('('); paren != std::string_view::npos) {
                if (netAddr.back() != ')') {
                    // A raw "/" in a parameter value moves the last slash: with
                    // "tcp(db)/shop?loc=Europe/Paris" the text left of it ends in "Europe", after
                    // a closed parenthesis. The value has to be written "Europe%2FParis".
                    if (netAddr.find(')', paren + 1) != std::string_view::npos) {
                        return fail(std::string(msg::kUnescapedParam));
                    }
                    return fail(std::string(msg::kAddrNotTerminated));
                }
                // Drops both parentheses: "tcp(db:3307)" has 12 characters and paren is 3, so 7
                // remain. The last character is known to be ")", so the length can't go below
                // zero.
                cfg.addr = netAddr.substr(paren + 1, netAddr.size() - paren - 2);
                netAddr = netAddr.substr(0, paren);
            }
            // Without parentheses the whole text is the network: "unix" alone gets the default
            // socket, while "db:3307" is taken as a network name and fails for want of an address.
            cfg.net = netAddr;
        }
        std::string_view dbName = dsn.substr(slash + 1);
        if (const auto q = dbName.find('?'); q != std::string_view::npos) {
            if (auto ok = parseParams(cfg, dbName.substr(q + 1)); !ok) return std::unexpected(std::move(ok.error()));
            dbName = dbName.substr(0, q);
        }
        auto decoded = util::percentDecode(dbName);
        // An "@" in the name can mean that the last "/" stood inside a password. This case must be
        // tested first, as the next line takes every other decoding failure.
        if (!decoded && dbName.find('@') != std::string_view::npos) return fail(msg::invalidMaskedDbName(dbName));
        if (!decoded) return std::unexpected(wrap(std::move(decoded.error()), msg::invalidDbName(dbName)));
        cfg.dbName = std::move(*decoded);
    }
    if (auto ok = normalize(cfg, afterUserinfo); !ok) return std::unexpected(std::move(ok.error()));
    return cfg;
}

// Names the same networks as connectClient accepts; normalize is looser and checks only for the
// prefix "tcp".
bool knownNetwork(std::string_view net) { return net == "tcp" || net == "tcp4" || net == "tcp6" || net == "unix"; }

}  // namespace

// In "app:pa/ss@tcp(db)" the last slash is inside the password, so the grammar would read "app:pa"
// as the network and quote it in an error. If findAddress marks the "@", the positions differ and
// the string is refused with the password masked.
Result<ConnConfig> parseConnString(std::string_view dsn) {
    const auto mark = findAddress(dsn);
    const auto slash = dsn.rfind('/');
    // Without a "/" the grammar fails before it splits anything.
    if (!mark || slash == std::string_view::npos || dsn.substr(0, slash).rfind('@') == mark->at) {
        return parseAsWritten(dsn);
    }
    // The grammar ends the password elsewhere: a "/" in it with no database after the address, or an
    // "@" after the address. Its reading would show pieces of the password as network, database or
    // parameters, or send them; only a bare address may be an "@" in a database name or a value,
    // which a reading that finds a network we know confirms.
    if (!mark->named) {
        auto cfg = parseAsWritten(dsn);
        // When this reading fails, its error is dropped rather than returned, because it could
        // quote part of the password.
        if (cfg && knownNetwork(cfg->net)) return cfg;
    }
    const bool slashFollows = dsn.substr(mark->end).starts_with('/');
    return fail(msg::passwordNotSplit(maskPassword(dsn, mark->at), slashFollows));
}

// Without a port the address comes back whole, brackets included, so normalize adds the port
// before it checks the host name.
std::string ConnConfig::host() const {
    if (!net.starts_with("tcp")) return {};
    const auto hp = splitHostPort(addr);
    return hp ? std::string(hp->host) : addr;
}

// Zero stands for no usable port: a network other than tcp, an address without a port, or a number
// outside 1 to 65535, as in "db:70000".
unsigned ConnConfig::port() const {
    if (!net.starts_with("tcp")) return 0;
    const auto hp = splitHostPort(addr);
    if (!hp) return 0;
    auto n = util::parseInteger(hp->port, 1, 65535, util::Sign::Refused);
    return n ? static_cast<unsigned>(*n) : 0;
}

}  // namespace db::mysql
