#include "db/mysql/connect.hpp"

#include <mysql.h>

#include <string>
#include <vector>

#include "db/dead_peer.hpp"
#include "util/ascii.hpp"
#include "db/mysql/client_error.hpp"
#include "db/mysql/client_settings.hpp"
#include "db/mysql/messages.hpp"
#include "db/mysql/nonblocking.hpp"
#include "db/mysql/query.hpp"
#include "db/mysql/system_variables.hpp"

namespace db::mysql {
namespace {

namespace msg = messages;

/// The stack on which the client runs its non-blocking calls: room for a TLS handshake.
constexpr std::size_t kCallStack = 256 * 1024;

/// The client's own entry for a collation name; its table has no lookup by that name, only by number.
const MARIADB_CHARSET_INFO* findCollation(std::string_view name) {
    const std::string wanted = util::asciiLower(name);
    for (unsigned nr = 1; nr < 2048; ++nr) {
        const MARIADB_CHARSET_INFO* info = mariadb_get_charset_by_nr(nr);
        if (info && info->name && util::asciiLower(info->name) == wanted) return info;
    }
    return nullptr;
}

void setSeconds(MYSQL* m, mysql_option option, std::chrono::nanoseconds span) {
    const unsigned seconds = wholeSeconds(span);
    mysql_optionsv(m, option, &seconds);
}

/// Verification uses the system trust store (OpenSSL's default paths, so SSL_CERT_FILE and SSL_CERT_DIR
/// choose another) and checks the host name. Without verification the client falls back to plain text
/// when the server offers no TLS; `attempt` refuses that afterwards when TLS is required.
void applyTls(MYSQL* m, const TlsPlan& plan) {
    // Set both ways: newer clients verify unless told otherwise.
    my_bool use = plan.use ? 1 : 0;
    my_bool verify = plan.verify ? 1 : 0;
    mysql_optionsv(m, MYSQL_OPT_SSL_ENFORCE, &use);
    mysql_optionsv(m, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verify);
}

[[nodiscard]] Result<void> applyOptions(MYSQL* m, const ConnConfig& cfg, const TlsPlan& tls) {
    // Opening runs through the non-blocking calls, which end when the run's time-out passes or a stop
    // comes; the statements after it use the blocking ones, which leave no time-out behind.
    if (mysql_optionsv(m, MYSQL_OPT_NONBLOCK, &kCallStack) != 0) return std::unexpected(clientError(m));
    // Without this the client would take "localhost" to mean its default socket.
    unsigned protocol = cfg.net == "unix" ? MYSQL_PROTOCOL_SOCKET : MYSQL_PROTOCOL_TCP;
    mysql_optionsv(m, MYSQL_OPT_PROTOCOL, &protocol);
    if (cfg.timeout) setSeconds(m, MYSQL_OPT_CONNECT_TIMEOUT, *cfg.timeout);
    if (cfg.readTimeout) setSeconds(m, MYSQL_OPT_READ_TIMEOUT, *cfg.readTimeout);
    if (cfg.writeTimeout) setSeconds(m, MYSQL_OPT_WRITE_TIMEOUT, *cfg.writeTimeout);
    mysql_optionsv(m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    unsigned localInfile = cfg.allowAllFiles ? 1 : 0;
    mysql_optionsv(m, MYSQL_OPT_LOCAL_INFILE, &localInfile);
    if (cfg.compress) mysql_optionsv(m, MYSQL_OPT_COMPRESS, nullptr);
    if (cfg.maxAllowedPacket > 0) {
        const auto maxPacket = static_cast<unsigned long>(cfg.maxAllowedPacket);
        mysql_optionsv(m, MYSQL_OPT_MAX_ALLOWED_PACKET, &maxPacket);
    }
    applyTls(m, tls);
    const std::string plugins = allowedAuthPlugins(cfg);
    if (mysql_optionsv(m, MARIADB_OPT_RESTRICTED_AUTH, plugins.c_str()) != 0) return std::unexpected(clientError(m));
    my_bool cleartext = cfg.allowCleartextPasswords ? 1 : 0;
    mysql_optionsv(m, MYSQL_ENABLE_CLEARTEXT_PLUGIN, &cleartext);
    for (const auto& [key, value] : connectionAttributes(cfg.connectionAttributes)) {
        mysql_optionsv(m, MYSQL_OPT_CONNECT_ATTR_ADD, key.c_str(), value.c_str());
    }
    return {};
}

[[nodiscard]] Result<void> run(MYSQL* m, const std::string& sql, const Bounds& bounds) {
    auto done = queryWithin(m, sql, bounds);
    if (!done) return std::unexpected(std::move(done.error()));
    return {};
}

/// The first listed character set that both sides accept, with the collation when one is given.
[[nodiscard]] Result<void> setCharacterSet(MYSQL* m, const ConnConfig& cfg, const Bounds& bounds) {
    const MARIADB_CHARSET_INFO* collation = nullptr;
    if (!cfg.collation.empty()) {
        collation = findCollation(cfg.collation);
        if (!collation) return fail(msg::unknownCollation(cfg.collation));
    }
    std::vector<std::string> candidates;
    if (!cfg.charset.empty()) {
        candidates = charsetCandidates(cfg.charset);
    } else if (collation) {
        candidates.emplace_back(collation->csname);
    } else {
        return {};  // the character set of the handshake stays
    }
    Result<void> last;
    for (const auto& name : candidates) {
        // The client checks the name against its own table and sends its own spelling of it.
        int failed = 0;
        auto done = finish(m, bounds, mysql_set_character_set_start(&failed, m, name.c_str()),
                           [&](int ready) { return mysql_set_character_set_cont(&failed, m, ready); });
        if (!done) return done;
        if (failed != 0) {
            last = std::unexpected(clientError(m));
            continue;
        }
        if (!collation) return {};
        // Both names come from the client's table, so they are safe to write into the statement.
        last = run(m, std::string("SET NAMES ") + mysql_character_set_name(m) + " COLLATE " + collation->name, bounds);
        if (last) return {};
    }
    return last;
}

[[nodiscard]] Result<void> setSystemVariables(MYSQL* m, const ConnConfig& cfg, const Bounds& bounds) {
    // Escaped for the connection's character set and its current escaping mode, which an earlier
    // variable (sql_mode) may have changed.
    auto quote = [m](std::string_view text) {
        std::string escaped(text.size() * 2 + 1, '\0');
        escaped.resize(mysql_real_escape_string(m, escaped.data(), text.data(), text.size()));
        return "'" + escaped + "'";
    };
    for (const auto& [name, value] : cfg.systemVariables) {
        auto statement = setVariableStatement(name, value, quote);
        if (!statement) return std::unexpected(std::move(statement.error()));
        if (auto done = run(m, *statement, bounds); !done) return done;
    }
    return {};
}

[[nodiscard]] Result<ClientPtr> attempt(const ConnConfig& cfg, const TlsPlan& tls, const Bounds& bounds) {
    ClientPtr m(mysql_init(nullptr));
    if (!m) return fail(std::string(msg::kOutOfMemory));
    if (auto ok = applyOptions(m.get(), cfg, tls); !ok) return std::unexpected(std::move(ok.error()));
    unsigned long flags = 0;
    if (cfg.clientFoundRows) flags |= CLIENT_FOUND_ROWS;
    if (cfg.multiStatements) flags |= CLIENT_MULTI_STATEMENTS;
    const bool unixSocket = cfg.net == "unix";
    const std::string host = unixSocket ? "localhost" : cfg.host();
    MYSQL* connected = nullptr;
    const int status =
        mysql_real_connect_start(&connected, m.get(), host.c_str(), cfg.user.c_str(), cfg.password.c_str(),
                                 cfg.dbName.empty() ? nullptr : cfg.dbName.c_str(), unixSocket ? 0 : cfg.port(),
                                 unixSocket ? cfg.addr.c_str() : nullptr, flags);
    auto done = finish(m.get(), bounds, status,
                       [&](int ready) { return mysql_real_connect_cont(&connected, m.get(), ready); });
    if (!done) return std::unexpected(std::move(done.error()));
    // A server without TLS is refused before authenticating when the certificate is to be verified,
    // which allowFallbackToPlaintext turns into a second, plain attempt.
    if (!connected) return std::unexpected(connectError(m.get()));
    // Also when the connect needed no wait; the statements after opening block on this socket.
    dead_peer::applyTo(static_cast<int>(mysql_get_socket(m.get())));
    // Without verification the client falls back to plain text by itself; only the cipher tells.
    if (tls.required && !mysql_get_ssl_cipher(m.get())) {
        return std::unexpected(makeError(std::string(msg::kNoTls), ErrorKind::WithoutTls));
    }
    if (auto ok = setCharacterSet(m.get(), cfg, bounds); !ok) return std::unexpected(std::move(ok.error()));
    if (auto ok = setSystemVariables(m.get(), cfg, bounds); !ok) return std::unexpected(std::move(ok.error()));
    return m;
}

bool isTcp(std::string_view net) { return net == "tcp" || net == "tcp4" || net == "tcp6"; }

}  // namespace

Result<ClientPtr> connectClient(const ConnConfig& cfg, const Deadline& deadline, const StopRequest* stop) {
    if (!isTcp(cfg.net) && cfg.net != "unix") return fail(msg::unknownNetwork(cfg.net));
    if (stopRequested(stop)) return std::unexpected(stop->error());
    const Bounds bounds{deadline, stop, cfg.addr};
    const TlsPlan tls = tlsPlan(cfg);
    auto m = attempt(cfg, tls, bounds);
    if (!m && retryInPlainText(tls, m.error())) {
        return attempt(cfg, TlsPlan{}, bounds);
    }
    return m;
}

}  // namespace db::mysql
