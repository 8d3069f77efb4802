#include "db/postgres/connection.hpp"

#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "db/connection_hold.hpp"
#include "db/messages.hpp"
#include "db/postgres/cancel.hpp"
#include "db/postgres/capabilities.hpp"
#include "util/civil_time.hpp"
#include "db/postgres/client_error.hpp"
#include "db/postgres/connect.hpp"
#include "db/postgres/handles.hpp"
#include "db/postgres/syntax.hpp"
#include "db/postgres/inline_params.hpp"
#include "db/postgres/messages.hpp"
#include "db/postgres/pipeline.hpp"
#include "db/postgres/server_watch.hpp"
#include "db/socket_wait.hpp"
#include "db/render.hpp"
#include "db/statement_cache.hpp"
#include "util/parse_int.hpp"

namespace db::postgres {
namespace {

std::string paramText(const Value& v) {
    struct Text {
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(bool b) const { return b ? "true" : "false"; }
        std::string operator()(std::int64_t n) const { return std::to_string(n); }
        std::string operator()(std::uint64_t n) const { return std::to_string(n); }
        std::string operator()(double d) const { return shortestDecimal(d); }
        std::string operator()(const std::string& s) const { return s; }
        std::string operator()(const Bytes& b) const { return b.data; }
        std::string operator()(const DateTime& t) const { return util::formatDateTimeWithOffset(t); }
    };
    return std::visit(Text{}, v);
}

/// The parameters as the server reads them in text form; NULL is a null pointer.
class TextParams {
public:
    explicit TextParams(std::span<const Value> args) {
        texts_.reserve(args.size());
        for (const auto& a : args) {
            texts_.push_back(paramText(a));
            values_.push_back(std::holds_alternative<std::monostate>(a) ? nullptr : texts_.back().c_str());
        }
    }
    int count() const { return static_cast<int>(values_.size()); }
    const char* const* values() const { return values_.data(); }

private:
    std::vector<std::string> texts_;
    std::vector<const char*> values_;
};

/// Prepared statements are named and kept only in the mode that caches them, and only up to the
/// capacity the connection string gives; the other modes leave nothing behind on the server, so
/// the tool also works through a pooler that hands each transaction another server connection.
bool cachesStatements(const ConnConfig& config) {
    return config.execMode == ExecMode::CacheStatement && config.statementCacheCapacity > 0;
}

/// After a stop, the statement in flight is given this long to end with its error, with a cancel
/// request each round, before the connection is given up.
constexpr int kCancelRounds = 5;
constexpr auto kCancelRound = std::chrono::seconds(1);

class PostgresConnection final : public Connection {
public:
    PostgresConnection(ConnConfig config, StopRequest* stop)
        : config_(std::move(config)),
          stop_(stop),
          cache_([this](std::string& name) { released_.push_back(std::move(name)); },
                 static_cast<std::size_t>(std::max(config_.statementCacheCapacity, 1))) {}
    ~PostgresConnection() override { close(); }

    const Syntax& syntax() const override { return postgres::syntax(); }
    const ServerInfo& server() const override { return server_; }

    Result<ExecResult> exec(std::string_view sql, std::span<const Value> args) override {
        auto res = run(sql, args, Deadline{});
        if (!res) return std::unexpected(std::move(res.error()));
        ExecResult out;
        const char* tuples = PQcmdTuples(res->get());
        if (tuples && *tuples) {
            // libpq hands out only digits; a count past 64 bits still cannot end the run with a throw.
            auto n = util::parseInteger(tuples, 0, std::numeric_limits<std::int64_t>::max());
            if (!n) return std::unexpected(wrap(std::move(n.error()), std::string(messages::kReadRowCount)));
            out.rowsAffected = *n;
        }
        return out;
    }

    Result<Rows> query(std::string_view sql, std::span<const Value> args) override {
        auto res = run(sql, args, Deadline{});
        if (!res) return std::unexpected(std::move(res.error()));
        PGresult* r = res->get();
        Rows rows;
        const int nfields = PQnfields(r);
        const int ntuples = PQntuples(r);
        rows.columns.reserve(static_cast<std::size_t>(nfields));
        for (int c = 0; c < nfields; ++c) rows.columns.emplace_back(PQfname(r, c));
        rows.values.reserve(static_cast<std::size_t>(ntuples));
        for (int t = 0; t < ntuples; ++t) {
            auto& row = rows.values.emplace_back();
            row.reserve(static_cast<std::size_t>(nfields));
            for (int c = 0; c < nfields; ++c) {
                if (PQgetisnull(r, t, c)) {
                    row.emplace_back();
                } else {
                    row.emplace_back(std::string(PQgetvalue(r, t, c), static_cast<std::size_t>(PQgetlength(r, t, c))));
                }
            }
        }
        return rows;
    }

    Result<void> ping(const Deadline& deadline) override {
        // A stop comes first, also once the deadline has passed.
        if (stopRequested(stop_)) return std::unexpected(stop_->error());
        if (deadline.expired() && conn_) {
            return std::unexpected(timeLimitError(PQhost(conn_.get()), PQport(conn_.get()), deadline));
        }
        // The simple protocol cannot queue queries: there the request goes in a round trip of its own.
        const bool withWatch = connectionLost(conn_.get()) && config_.execMode != ExecMode::SimpleProtocol;
        auto res = withWatch ? onConnection(deadline, false, [&] { return pingWithWatch(deadline); })
                             : run("-- ping", {}, deadline);
        if (!res) return std::unexpected(std::move(res.error()));
        return {};
    }

    Result<void> begin() override { return simple("begin"); }

    /// Held back, to go out with the transaction's statement and its commit in one flight; the
    /// simple protocol cannot queue queries, so there it is sent at once.
    Result<void> beginForOne() override {
        if (config_.execMode == ExecMode::SimpleProtocol) return begin();
        beginHeld_ = true;
        return {};
    }

    Result<void> commit() override {
        if (committed_) {
            Result<void> outcome = std::move(*committed_);
            committed_.reset();
            return outcome;
        }
        if (auto b = sendHeldBegin(); !b) return b;
        return simple("commit");
    }

    Result<void> rollback() override {
        committed_.reset();
        if (auto b = sendHeldBegin(); !b) return b;
        return simple("rollback");
    }

    void holdConnection() override { hold_.hold(); }
    void routeServerWarnings(ServerWarning warn) override { warn_ = std::move(warn); }

    void discardPreparedStatements() override { cache_.clear(); }

    void close() override {
        cache_.forget();
        beginHeld_ = false;
        committed_.reset();
        drop();
    }

private:
    /// Forgets the connection; the cancel request of the old one goes with it, and so do its prepared
    /// statements.
    void drop() {
        canceller_->target(nullptr);
        conn_.reset();
        released_.clear();
    }

    /// Sends a begin held back for a statement that cannot carry it.
    Result<void> sendHeldBegin() {
        if (!beginHeld_) return {};
        beginHeld_ = false;
        return simple("begin");
    }

    Result<void> simple(std::string_view sql) {
        auto r = run(sql, {}, Deadline{});
        if (!r) return std::unexpected(std::move(r.error()));
        return {};
    }

    /// Opens the connection without blocking past the deadline; a held one is never replaced. The
    /// server is asked to watch it in a round trip of its own unless the caller sends that request
    /// along with its own statement.
    Result<void> connect(const Deadline& deadline, bool watchNow) {
        if (!connectionLost(conn_.get())) return {};
        if (hold_.held()) return std::unexpected(hold_.loseClosed());
        cache_.forget();
        drop();
        auto conn = connectFirstFitting(config_, deadline, stop_, &warn_);
        if (!conn) return std::unexpected(std::move(conn.error()));
        if (watchNow) {
            if (auto watched = askServerToWatch(conn->get(), deadline, stop_); !watched) {
                return std::unexpected(std::move(watched.error()));
            }
        }
        conn_ = std::move(*conn);
        canceller_->target(conn_.get());
        return {};
    }

    /// Waits for the server to answer after a stop, asking it to cancel the statement once a round.
    bool answeredAfterStop(int fd) {
        for (int round = 0; round < kCancelRounds; ++round) {
            canceller_->cancel();
            if (waitSocket(fd, POLLIN, Deadline::after(kCancelRound), -1).outcome == Wait::Ready) return true;
        }
        return false;
    }

    /// Waits for the single result of a sent command, within the deadline. A stop cancels the
    /// command, whose error is then the result.
    Result<ResultPtr> collect(const Deadline& deadline) {
        PGconn* c = conn_.get();
        ResultPtr last;
        for (;;) {
            while (PQisBusy(c)) {
                switch (waitSocket(PQsocket(c), POLLIN, deadline, stopFd(stop_)).outcome) {
                case Wait::Ready: break;
                case Wait::TimedOut: {
                    Error ranOut = timeLimitError(PQhost(c), PQport(c), deadline);
                    close();  // the command is abandoned; the next statement reconnects
                    return std::unexpected(std::move(ranOut));
                }
                case Wait::Stopped:
                    if (answeredAfterStop(PQsocket(c))) break;
                    close();
                    return std::unexpected(stop_->error());
                }
                if (!PQconsumeInput(c)) return std::unexpected(clientError(c, nullptr));
            }
            ResultPtr r(PQgetResult(c));
            if (!r) break;
            last = std::move(r);
        }
        if (!last) return std::unexpected(clientError(c, nullptr));
        ExecStatusType status = PQresultStatus(last.get());
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_EMPTY_QUERY &&
            status != PGRES_PIPELINE_SYNC) {
            // A statement the stop cancelled fails with the server's words for a cancel.
            return std::unexpected(claimedByStop(stop_, clientError(c, last.get())));
        }
        return last;
    }

    /// Reads the `count` results of a pipeline, one per query and one per sync point, and leaves
    /// pipeline mode. Each query's refusal is its entry; running out of time, a stop or a lost
    /// connection is the whole call's error.
    Result<std::vector<Result<ResultPtr>>> collectPipeline(int count, const Deadline& deadline) {
        std::vector<Result<ResultPtr>> results;
        results.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            auto r = collect(deadline);
            if (!r && connectionLost(conn_.get())) return std::unexpected(std::move(r.error()));
            results.push_back(std::move(r));
        }
        if (!PQexitPipelineMode(conn_.get())) return abandon(clientError(conn_.get(), nullptr));
        return results;
    }

    /// The ping on a new connection, with the request to watch the session sent in the same flight.
    /// A sync point between the two keeps a refused request from skipping the ping.
    Result<ResultPtr> pingWithWatch(const Deadline& deadline) {
        Pipeline p(conn_.get());
        p.plain(watchStatement());  // its answer, a refusal included, is dropped
        p.sync();
        const int ping = p.plain("-- ping");
        p.sync();
        if (!p.queued()) return abandon(clientError(conn_.get(), nullptr));
        auto results = collectPipeline(p.results(), deadline);
        if (!results) return std::unexpected(std::move(results.error()));
        return std::move((*results)[ping]);
    }

    /// Gives up a connection whose pipeline could not be sent whole.
    std::unexpected<Error> abandon(Error e) {
        close();
        return std::unexpected(std::move(e));
    }

    /// Sends a statement and waits for its result.
    Result<ResultPtr> run(std::string_view sql, std::span<const Value> args, const Deadline& deadline) {
        return onConnection(deadline, true, [&] { return send(sql, args, deadline); });
    }

    /// Connects when needed and runs `send`, which talks to the server. A statement that loses a held
    /// connection tells the hold, which refuses every later one.
    template <class Send>
    Result<ResultPtr> onConnection(const Deadline& deadline, bool watchNow, Send send) {
        if (stopRequested(stop_)) return std::unexpected(stop_->error());
        if (auto refused = hold_.refusal()) return std::unexpected(std::move(*refused));
        if (auto c = connect(deadline, watchNow); !c) return std::unexpected(std::move(c.error()));
        auto res = send();
        if (!res && connectionLost(conn_.get())) return std::unexpected(hold_.lose(std::move(res.error())));
        return res;
    }

    Result<ResultPtr> send(std::string_view sql, std::span<const Value> args, const Deadline& deadline) {
        if (auto released = deallocateReleased(deadline); !released) return std::unexpected(std::move(released.error()));
        if (args.empty()) {
            if (auto b = sendHeldBegin(); !b) return std::unexpected(std::move(b.error()));
            return sendSimple(std::string(sql), deadline);
        }
        switch (config_.execMode) {
        case ExecMode::CacheStatement:
            if (cachesStatements(config_)) return sendPrepared(sql, args, deadline);
            return sendUnnamed(sql, args, deadline);
        case ExecMode::CacheDescribe:
        case ExecMode::DescribeExec:
        case ExecMode::Exec: return sendUnnamed(sql, args, deadline);
        case ExecMode::SimpleProtocol: {
            auto text = withLiterals(sql, args);
            if (!text) return std::unexpected(std::move(text.error()));
            return sendSimple(*text, deadline);
        }
        }
        std::unreachable();
    }

    Result<ResultPtr> sendSimple(const std::string& sql, const Deadline& deadline) {
        if (!PQsendQuery(conn_.get(), sql.c_str())) return std::unexpected(clientError(conn_.get(), nullptr));
        return collect(deadline);
    }

    /// Parsed, bound and run as the unnamed statement, which the next statement replaces.
    Result<ResultPtr> sendUnnamed(std::string_view sql, std::span<const Value> args, const Deadline& deadline) {
        const TextParams params(args);
        if (beginHeld_) return runInPipeline(sql, params, false, nullptr, deadline);
        if (!PQsendQueryParams(conn_.get(), std::string(sql).c_str(), params.count(), nullptr, params.values(),
                               nullptr, nullptr, 0)) {
            return std::unexpected(clientError(conn_.get(), nullptr));
        }
        return collect(deadline);
    }

    /// Prepared under a name of its own on first use, then run from the cache.
    Result<ResultPtr> sendPrepared(std::string_view sql, std::span<const Value> args, const Deadline& deadline) {
        PGconn* c = conn_.get();
        const TextParams params(args);
        std::string* name = cache_.find(sql);
        if (!name || beginHeld_) return runInPipeline(sql, params, true, name, deadline);
        if (!PQsendQueryPrepared(c, name->c_str(), params.count(), params.values(), nullptr, nullptr, 0)) {
            return std::unexpected(clientError(c, nullptr));
        }
        return collect(deadline);
    }

    /// Sends the statement in one flight with what goes before it (a held begin; the prepare of a
    /// text run for the first time) and after it (the held commit). The server skips what follows a
    /// refusal, so the statement runs only after a successful begin and prepare, and the commit only
    /// after the statement; a statement that failed is rolled back by the caller as usual. The name
    /// is cached once the server accepted the prepare, whatever the statement's outcome.
    Result<ResultPtr> runInPipeline(std::string_view sql, const TextParams& params, bool named,
                                    const std::string* cachedName, const Deadline& deadline) {
        const bool inTransaction = std::exchange(beginHeld_, false);
        const std::string text(sql);
        std::string fresh;
        Pipeline p(conn_.get());
        const int begun = inTransaction ? p.plain("begin") : -1;
        int prepared = -1;
        int ran = -1;
        if (!named) {
            ran = p.runUnnamed(text, params.count(), params.values());
        } else if (cachedName) {
            ran = p.runPrepared(*cachedName, params.count(), params.values());
        } else {
            fresh = "stmtcache_" + std::to_string(++prepared_);
            prepared = p.prepare(fresh, text, params.count());
            ran = p.runPrepared(fresh, params.count(), params.values());
        }
        const int committed = inTransaction ? p.plain("commit") : -1;
        p.sync();
        if (!p.queued()) return abandon(clientError(conn_.get(), nullptr));
        auto results = collectPipeline(p.results(), deadline);
        if (!results) return std::unexpected(std::move(results.error()));
        auto& r = *results;
        if (begun >= 0 && !r[begun]) return std::unexpected(std::move(r[begun].error()));
        if (prepared >= 0) {
            if (!r[prepared]) return std::unexpected(std::move(r[prepared].error()));
            cache_.insert(sql, std::move(fresh));
            if (auto released = deallocateReleased(deadline); !released) {
                return std::unexpected(std::move(released.error()));
            }
        }
        if (committed >= 0 && r[ran]) {
            committed_ = r[committed] ? Result<void>{} : Result<void>(std::unexpected(std::move(r[committed].error())));
        }
        return std::move(r[ran]);
    }

    /// The statement with each parameter written into it as a quoted literal (NULL unquoted),
    /// which the server types from its context as it types a parameter of unknown type.
    Result<std::string> withLiterals(std::string_view sql, std::span<const Value> args) {
        std::vector<std::string> literals;
        literals.reserve(args.size());
        for (const auto& a : args) {
            if (std::holds_alternative<std::monostate>(a)) {
                literals.emplace_back("NULL");
                continue;
            }
            const std::string text = paramText(a);
            char* quoted = PQescapeLiteral(conn_.get(), text.data(), text.size());
            if (!quoted) return std::unexpected(clientError(conn_.get(), nullptr));
            literals.emplace_back(quoted);
            PQfreemem(quoted);
        }
        return inlineParams(sql, literals);
    }

    /// Frees on the server the prepared statements the cache let go of, within the deadline and the
    /// stop of the statement at hand. A DEALLOCATE the server refuses (inside a failed transaction, say)
    /// leaves one statement behind and is no concern; a lost connection or a stop is the statement's.
    Result<void> deallocateReleased(const Deadline& deadline) {
        while (!released_.empty()) {
            const std::string name = std::move(released_.back());
            released_.pop_back();
            auto freed = sendSimple("DEALLOCATE " + name, deadline);
            if (!freed && (connectionLost(conn_.get()) || stopRequested(stop_))) {
                return std::unexpected(std::move(freed.error()));
            }
        }
        return {};
    }

    ConnConfig config_;
    StopRequest* stop_;
    ServerWarning warn_;  // before conn_: every connection reports to it until its end
    std::shared_ptr<PostgresCanceller> canceller_ = std::make_shared<PostgresCanceller>();
    StopLink stopLink_{stop_, canceller_};
    ServerInfo server_{.returning = supportsReturning()};
    ConnPtr conn_;
    ConnectionHold hold_;
    /// Names of prepared statements the cache let go of, still to be freed on the server.
    std::vector<std::string> released_;
    StatementCache<std::string, std::function<void(std::string&)>> cache_;
    std::uint64_t prepared_ = 0;
    /// A transaction of one statement whose begin waits to go out with that statement.
    bool beginHeld_ = false;
    /// The outcome of a commit sent with its statement, for the caller's commit to return.
    std::optional<Result<void>> committed_;
};

}  // namespace

Result<std::unique_ptr<Connection>> open(std::string_view dsn, const OpenOptions& options) {
    auto config = parseConnString(dsn, systemEnvironment());
    if (!config) return std::unexpected(std::move(config.error()));
    if (!config->passfileWarning.empty() && options.warn) options.warn(config->passfileWarning);
    return std::unique_ptr<Connection>(std::make_unique<PostgresConnection>(std::move(*config), options.stop));
}

}  // namespace db::postgres
