#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "db/error.hpp"
#include "db/mysql/dsn.hpp"

struct st_mysql;

namespace db::mysql {

struct CloseClient {
    void operator()(st_mysql* m) const;
};
using ClientPtr = std::unique_ptr<st_mysql, CloseClient>;

/// The one place where a client failure becomes an error value: the client's text, its number as the code.
Error clientError(st_mysql* m);

/// Opens one connection as the connection string asks: the client's options, TLS and authentication,
/// then the character set and collation, then the system variables. `timeout` bounds establishing it.
/// The client takes time spans in whole seconds, rounded up here. maxAllowedPacket=0 leaves the client's
/// own limit. parseTime, columnsWithAlias and interpolateParams are read but change nothing: rows come
/// back as text, and statements with parameters are always prepared on the server.
[[nodiscard]] Result<ClientPtr> connectClient(const DsnConfig& cfg, std::optional<std::chrono::nanoseconds> timeout);

}  // namespace db::mysql
