#pragma once

#include <functional>
#include <memory>
#include <source_location>
#include <string_view>

#include "db/connection.hpp"
#include "db/dialect.hpp"
#include "db/statement.hpp"
#include "db/trace_log.hpp"

namespace db {

/// The database handle of a run: the pool of one dialect, traced. Every statement of the run goes
/// through it. Callers pass their own source location, which the trace shows.
class Database {
public:
    using Where = std::source_location;
    using TraceZone = db::TraceZone;

    /// The server's warnings go to the trace, at the statement that drew them; before the first one,
    /// at `opened`.
    Database(std::unique_ptr<Connection> pool, TraceLog& trace, TraceZone zone = {}, Where opened = Where::current());
    Database(const Database&) = delete;  // the pool reports warnings to this very handle
    Database& operator=(const Database&) = delete;

    const Syntax& syntax() const { return pool_->syntax(); }
    const Dialect& dialect() const { return syntax().dialect(); }
    /// "postgres", "mysql" or "sqlite".
    std::string_view dialectName() const { return dialect().name(); }
    const ServerInfo& server() const { return pool_->server(); }
    TraceLog& trace() { return trace_; }

    /// The pool underneath; "invalid db" once it was given away or never made.
    [[nodiscard]] Result<Connection*> pool();

    /// Raw execution: no transaction of its own.
    [[nodiscard]] Result<ExecResult> exec(const Statement& st, Where where = Where::current());
    /// Raw execution when only success matters.
    [[nodiscard]] Result<void> run(const Statement& st, Where where = Where::current());
    /// A row insert, update or delete: runs in a transaction of its own unless one is open.
    [[nodiscard]] Result<ExecResult> execInTransaction(const Statement& st, Where where = Where::current());
    /// A query whose rows are counted in the trace.
    [[nodiscard]] Result<Rows> query(const Statement& st, Where where = Where::current());
    /// A single-row query: the trace shows "-" for its row count.
    [[nodiscard]] Result<Rows> queryRow(const Statement& st, Where where = Where::current());
    /// A row insert with a RETURNING clause, in a transaction of its own.
    [[nodiscard]] Result<Rows> queryInTransaction(const Statement& st, Where where = Where::current());

    /// Runs `body` in a transaction (a savepoint inside an open one); rolls back when it fails.
    [[nodiscard]] Result<void> transaction(const std::function<Result<void>()>& body,
                                           Where where = Where::current());

    void discardPreparedStatements() { pool_->discardPreparedStatements(); }

    /// Writes `sql` with its parameters in, the way the trace shows it.
    std::string explain(const Statement& st) const;

private:
    /// `transaction`; `oneStatement` says the body sends a single statement (see beginForOne).
    [[nodiscard]] Result<void> inTransaction(const std::function<Result<void>()>& body, Where where,
                                             bool oneStatement);

    template <class T, class Run>
    Result<T> traced(const Statement& st, Where where, std::optional<std::int64_t> (*count)(const T&), Run run);

    std::unique_ptr<Connection> pool_;
    TraceLog& trace_;
    TraceZone zone_;
    int txDepth_ = 0;
    Where inFlight_;  // the caller of the statement running now, or of the last one
};

}  // namespace db
