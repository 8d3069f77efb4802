#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/error.hpp"

namespace db::mysql {

/// A parsed MySQL connection string: [user[:password]@][net[(addr)]]/dbname[?param=value&...]
struct ConnConfig {
    std::string user;
    std::string password;
    std::string net = "tcp";
    std::string addr;  // "host:port" for tcp, a socket path for unix
    std::string dbName;

    std::string loc = "UTC";  // "UTC", "Local" or a zone name: how date-times are shown and sent
    std::optional<std::chrono::nanoseconds> timeout;       // connection establishment
    std::optional<std::chrono::nanoseconds> readTimeout;
    std::optional<std::chrono::nanoseconds> writeTimeout;
    std::optional<std::chrono::nanoseconds> timeTruncate;
    std::string tls;          // empty, "true", "false", "skip-verify", "preferred"
    std::string charset;      // comma-separated
    std::string collation;
    std::string serverPubKey;
    std::string connectionAttributes;
    std::int64_t maxAllowedPacket = 67108864;

    bool allowAllFiles = false;
    bool allowCleartextPasswords = false;
    bool allowFallbackToPlaintext = false;
    bool allowNativePasswords = true;
    bool allowOldPasswords = false;
    bool checkConnLiveness = true;
    bool clientFoundRows = false;
    bool columnsWithAlias = false;
    bool compress = false;
    bool interpolateParams = false;
    bool multiStatements = false;
    bool parseTime = false;
    bool rejectReadOnly = false;

    /// Server system variables set on every new connection, in the order given, values decoded.
    std::vector<std::pair<std::string, std::string>> systemVariables;

    std::string host() const;       // host part of a tcp address
    unsigned port() const;          // port part of a tcp address
};

[[nodiscard]] Result<ConnConfig> parseConnString(std::string_view dsn);

}  // namespace db::mysql
