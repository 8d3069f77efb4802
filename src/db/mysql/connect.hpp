#pragma once

#include <functional>
#include <memory>
#include <string>

#include "db/deadline.hpp"
#include "db/error.hpp"
#include "db/mysql/conn_string.hpp"
#include "db/stop.hpp"

struct st_mysql;
struct st_mysql_res;

namespace db::mysql {

struct CloseClient {
    void operator()(st_mysql* m) const;
};
using ClientPtr = std::unique_ptr<st_mysql, CloseClient>;

struct FreeResult {
    void operator()(st_mysql_res* r) const;
};
using ResultPtr = std::unique_ptr<st_mysql_res, FreeResult>;

/// The one place where a client failure becomes an error value: the client's text, its number as the code.
Error clientError(st_mysql* m);

/// Where the non-blocking calls of the client stop: when the deadline passes, or when a stop comes.
struct Bounds {
    const Deadline& deadline;
    const StopRequest* stop;
    std::string address;  // of the server, for messages
};

/// The error of a deadline that passed while the server had not answered.
Error timeLimitError(const Bounds& bounds);

/// Drives a non-blocking call of the client (`status` from its _start function, `resume` calling its
/// _cont function) within the bounds: the error names the address and the time-out when time ran
/// out, and is the stop's error after a stop; the connection is unusable after either.
[[nodiscard]] Result<void> finish(st_mysql* m, const Bounds& bounds, int status, const std::function<int(int)>& resume);

/// No result after storing one: a statement without rows, unless a result was due or the read failed
/// (a connection lost while reading leaves no field count behind).
bool storeFailed(st_mysql* m);

/// Sends one statement and stores its rows within the bounds; null for a statement without rows.
[[nodiscard]] Result<ResultPtr> queryWithin(st_mysql* m, std::string_view sql, const Bounds& bounds);

/// Opens one connection as the connection string asks: the client's options, TLS and authentication,
/// then the character set and collation, then the system variables, all within `deadline` and until
/// a stop comes. The client takes time spans in whole seconds, rounded up here. maxAllowedPacket=0
/// leaves the client's own limit. parseTime, columnsWithAlias and interpolateParams are read but
/// change nothing: rows come back as text, and statements with parameters are always prepared on
/// the server.
[[nodiscard]] Result<ClientPtr> connectClient(const ConnConfig& cfg, const Deadline& deadline, const StopRequest* stop);

}  // namespace db::mysql
