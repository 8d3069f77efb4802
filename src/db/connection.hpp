#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "db/deadline.hpp"
#include "db/error.hpp"
#include "db/stop.hpp"
#include "db/syntax.hpp"
#include "db/value.hpp"

namespace db {

/// What opening learnt about the server, deciding statement forms. A dialect reads what else the
/// version tells from the version itself.
struct ServerInfo {
    std::string version;     // SELECT VERSION() / sqlite_version(); empty on PostgreSQL
    bool returning = false;  // INSERT ... RETURNING allowed
};

/// What bounds the opening of a pool: everything opening sends runs within `deadline`, and `stop`
/// (when given) stops the opening and, for the pool's whole life, its statements.
struct OpenOptions {
    Deadline deadline;
    StopRequest* stop = nullptr;
    /// Where opening reports what it chose to leave out (a password file it refused); may be empty.
    std::function<void(std::string_view)> warn;
};

/// The pool of one dialect: one lazily opened connection, enough for this single-threaded tool.
/// Statements with parameters go through the prepared-statement cache.
class Connection {
public:
    virtual ~Connection() = default;
    virtual const Syntax& syntax() const = 0;
    virtual const ServerInfo& server() const = 0;

    [[nodiscard]] virtual Result<ExecResult> exec(std::string_view sql, std::span<const Value> args) = 0;
    [[nodiscard]] virtual Result<Rows> query(std::string_view sql, std::span<const Value> args) = 0;
    /// Opens the connection when needed and checks that the server answers, within the deadline.
    [[nodiscard]] virtual Result<void> ping(const Deadline& deadline) = 0;

    [[nodiscard]] virtual Result<void> begin() = 0;
    /// Begins a transaction that holds one statement and is committed right after it unless it
    /// fails. A connection may hold the begin back and send it, the statement and the commit in one
    /// flight, as long as the server runs the commit only when the statement succeeded.
    [[nodiscard]] virtual Result<void> beginForOne() { return begin(); }
    [[nodiscard]] virtual Result<void> commit() = 0;
    [[nodiscard]] virtual Result<void> rollback() = 0;

    /// Keeps the connection open now for every later statement: one that finds it lost fails at once,
    /// in the words of that loss, and no statement opens another. Before this, a lost connection is
    /// replaced by the next statement or ping. A database without connections has nothing to hold.
    virtual void holdConnection() {}

    /// Where the warnings the server sends go; the server's lesser messages (notices) are dropped, and
    /// nothing of the server's reaches standard error. A dialect whose client keeps them to itself
    /// has nothing to pass on.
    virtual void routeServerWarnings(std::function<void(std::string_view)> /*warn*/) {}

    /// Forgets every prepared statement, so later statements are prepared afresh.
    virtual void discardPreparedStatements() = 0;
    /// Closes every connection; later calls reconnect, unless the connection is held.
    virtual void close() = 0;
};

}  // namespace db
