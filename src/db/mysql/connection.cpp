#include "db/mysql/connection.hpp"

#include <mysql.h>

#include <poll.h>

#include <functional>
#include <utility>
#include <vector>

#include "db/connection_hold.hpp"
#include "db/mysql/cancel.hpp"
#include "util/civil_time.hpp"
#include "db/mysql/capabilities.hpp"
#include "db/mysql/client_error.hpp"
#include "db/mysql/connect.hpp"
#include "db/mysql/nonblocking.hpp"
#include "db/mysql/prepare_and_run.hpp"
#include "db/mysql/query.hpp"
#include "db/mysql/syntax.hpp"
#include "db/mysql/conn_string.hpp"
#include "db/mysql/messages.hpp"
#include "db/mysql/date_time_conversion.hpp"
#include "db/statement_cache.hpp"

namespace db::mysql {
namespace {

namespace msg = messages;

/// An idle connection has nothing due from the server: anything readable is a close or a kill notice.
bool peerSpokeWhileIdle(MYSQL* m) {
    pollfd p{static_cast<int>(mysql_get_socket(m)), POLLIN, 0};
    return poll(&p, 1, 0) != 0;
}

/// The status flags of the server's last reply on the connection.
unsigned serverStatus(MYSQL* m) {
    unsigned status = 0;
    mariadb_get_infov(m, MARIADB_CONNECTION_SERVER_STATUS, &status);
    return status;
}

/// Owns the buffers of one bound parameter list.
struct ParamBinding {
    std::vector<MYSQL_BIND> binds;
    std::vector<std::string> texts;
    std::vector<long long> ints;
    std::vector<double> doubles;
    std::vector<MYSQL_TIME> times;

    ParamBinding(std::span<const Value> args, const std::function<DateTime(const DateTime&)>& zone)
        : binds(args.size()) {
        texts.reserve(args.size());
        ints.reserve(args.size());
        doubles.reserve(args.size());
        times.reserve(args.size());
        for (std::size_t i = 0; i < args.size(); ++i) bind(binds[i], args[i], zone);
    }

    void bind(MYSQL_BIND& b, const Value& v, const std::function<DateTime(const DateTime&)>& zone) {
        b = MYSQL_BIND{};
        if (std::holds_alternative<std::monostate>(v)) {
            b.buffer_type = MYSQL_TYPE_NULL;
        } else if (auto* flag = std::get_if<bool>(&v)) {
            setInt(b, *flag ? 1 : 0);
        } else if (auto* n = std::get_if<std::int64_t>(&v)) {
            setInt(b, *n);
        } else if (auto* u = std::get_if<std::uint64_t>(&v)) {
            setInt(b, static_cast<long long>(*u));
            b.is_unsigned = true;
        } else if (auto* d = std::get_if<double>(&v)) {
            doubles.push_back(*d);
            b.buffer_type = MYSQL_TYPE_DOUBLE;
            b.buffer = &doubles.back();
        } else if (auto* s = std::get_if<std::string>(&v)) {
            setText(b, *s, MYSQL_TYPE_STRING);
        } else if (auto* bytes = std::get_if<Bytes>(&v)) {
            setText(b, bytes->data, MYSQL_TYPE_BLOB);
        } else {
            const auto& t = std::get<DateTime>(v);
            MYSQL_TIME mt{};
            mt.time_type = MYSQL_TIMESTAMP_DATETIME;
            if (!t.zero) {
                util::CivilTime c = util::toCivil(zone ? zone(t) : t);
                mt.year = static_cast<unsigned>(c.year);
                mt.month = static_cast<unsigned>(c.month);
                mt.day = static_cast<unsigned>(c.day);
                mt.hour = static_cast<unsigned>(c.hour);
                mt.minute = static_cast<unsigned>(c.minute);
                mt.second = static_cast<unsigned>(c.second);
                mt.second_part = static_cast<unsigned long>(c.microsecond);
            }
            times.push_back(mt);
            b.buffer_type = MYSQL_TYPE_DATETIME;
            b.buffer = &times.back();
        }
    }
    void setInt(MYSQL_BIND& b, long long n) {
        ints.push_back(n);
        b.buffer_type = MYSQL_TYPE_LONGLONG;
        b.buffer = &ints.back();
    }
    void setText(MYSQL_BIND& b, const std::string& s, enum_field_types type) {
        texts.push_back(s);
        b.buffer_type = type;
        b.buffer = texts.back().data();
        b.buffer_length = texts.back().size();
    }
};

class MysqlConnection final : public Connection {
public:
    MysqlConnection(ConnConfig config, StopRequest* stop)
        : config_(std::move(config)), stop_(stop), canceller_(std::make_shared<MysqlCanceller>(config_)),
          sent_(sendConverter(config_.loc, config_.timeTruncate)),
          cache_([](MYSQL_STMT*& st) { mysql_stmt_close(st); }) {}
    ~MysqlConnection() override { close(); }

    const Syntax& syntax() const override { return mysql::syntax(); }
    const ServerInfo& server() const override { return server_; }

    /// Reads the server version with "SELECT VERSION()", connecting first, all within the deadline.
    Result<void> start(const Deadline& deadline) {
        if (auto c = ready(deadline); !c) return c;
        auto res = queryWithin(conn_.get(), "SELECT VERSION()", bounds(deadline));
        if (!res || !*res) {
            Error e = res ? clientError(conn_.get()) : std::move(res.error());
            drop();
            return std::unexpected(std::move(e));
        }
        const Rows rows = textRows(res->get());
        std::string version;
        if (!rows.values.empty() && rows.values[0][0]) version = *rows.values[0][0];
        capabilities_ = capabilitiesOf(version);
        server_ = ServerInfo{std::move(version), capabilities_.returning};
        return {};
    }

    Result<ExecResult> exec(std::string_view sql, std::span<const Value> args) override {
        if (auto c = ready(Deadline{}); !c) return std::unexpected(std::move(c.error()));
        if (args.empty()) return textExec(sql);
        auto st = execute(sql, args);
        if (!st) return std::unexpected(std::move(st.error()));
        ExecResult out;
        out.rowsAffected = static_cast<std::int64_t>(mysql_stmt_affected_rows(*st));
        out.lastInsertId = static_cast<std::int64_t>(mysql_stmt_insert_id(*st));
        mysql_stmt_free_result(*st);
        return out;
    }

    Result<Rows> query(std::string_view sql, std::span<const Value> args) override {
        if (auto c = ready(Deadline{}); !c) return std::unexpected(std::move(c.error()));
        if (args.empty()) return textQuery(sql);
        auto st = execute(sql, args);
        if (!st) return std::unexpected(std::move(st.error()));
        auto rows = fetchAll(*st);
        if (conn_) mysql_stmt_free_result(*st);  // else dropped with its connection
        return rows;
    }

    Result<void> ping(const Deadline& deadline) override {
        // A stop comes first, also once the deadline has passed. A fast server may answer before the
        // deadline is looked at again: once it has passed, every ping fails at once, as one that ran
        // out waiting does.
        if (stopRequested(stop_)) return std::unexpected(stop_->error());
        if (deadline.expired()) return std::unexpected(timeLimitError(bounds(deadline)));
        if (auto c = ready(deadline); !c) return c;
        MYSQL* m = conn_.get();
        int rc = 0;
        auto done = finish(m, bounds(deadline), mysql_ping_start(&rc, m),
                           [&](int status) { return mysql_ping_cont(&rc, m, status); });
        if (!done) {
            drop();  // the ping was abandoned half way
            return done;
        }
        if (rc != 0) return std::unexpected(failed(clientError(m)));
        return {};
    }

    Result<void> begin() override {
        auto r = simple("START TRANSACTION");
        inTransaction_ = r.has_value();
        return r;
    }
    /// Under autocommit a statement alone is a transaction of its own, committed when it succeeds and
    /// rolled back when it fails. So while the server's last reply says autocommit is on, the begin
    /// and the commit around one statement are left out, which saves two round trips; otherwise
    /// they go out as for any transaction.
    Result<void> beginForOne() override {
        if (inTransaction_ || !conn_ || !(serverStatus(conn_.get()) & SERVER_STATUS_AUTOCOMMIT)) return begin();
        aloneUnderAutocommit_ = true;
        return {};
    }
    Result<void> commit() override {
        if (std::exchange(aloneUnderAutocommit_, false) && !transactionLeftOpen()) return {};
        inTransaction_ = false;
        return simple("COMMIT");
    }
    Result<void> rollback() override {
        if (std::exchange(aloneUnderAutocommit_, false) && !transactionLeftOpen()) return {};
        inTransaction_ = false;
        return simple("ROLLBACK");
    }

    void holdConnection() override { hold_.hold(); }

    void discardPreparedStatements() override { cache_.clear(); }

    void close() override { drop(); }

private:
    Result<void> simple(std::string_view sql) {
        auto r = exec(sql, {});
        if (!r) return std::unexpected(std::move(r.error()));
        return {};
    }

    /// Forgets the connection: the next statement opens a new one. Closing the client first leaves its
    /// prepared statements detached, so releasing them sends nothing.
    void drop() {
        canceller_->target(nullptr);
        conn_.reset();
        cache_.clear();
        inTransaction_ = false;
    }

    /// A statement sent without its begin still left a transaction open: it ran on a connection that
    /// replaced the one whose autocommit was on, and whose own is off.
    bool transactionLeftOpen() const { return conn_ && (serverStatus(conn_.get()) & SERVER_STATUS_IN_TRANS); }

    /// Drops the connection when the error means it is gone, or, with rejectReadOnly, when the server
    /// refused a write as read-only (a failed-over primary): before the connection is held, the next
    /// statement then reaches the new one; once held, the hold refuses every later statement.
    /// A connection lost after a stop was shut down by the stop, whose error it is; a statement that
    /// failed after a stop was ended by it (KILL QUERY).
    Error failed(Error e) {
        const bool lost = connectionLost(e);
        const bool givenUp = !lost && config_.rejectReadOnly && readOnlyRefusal(e);
        if (!lost && !givenUp) return claimedByStop(stop_, std::move(e));
        drop();
        if (lost && stopRequested(stop_)) return stop_->error();
        if (givenUp) {
            (void)hold_.lose(wrap(e, std::string(msg::kGivenUpAsReadOnly)));
            return e;
        }
        return hold_.lose(std::move(e));
    }

    /// The connection for the next statement: before the connection is held, a new one when there is
    /// none, or, with checkConnLiveness, when the server closed the idle one (never inside a
    /// transaction, which would be lost). A held connection is never replaced.
    Result<void> ready(const Deadline& deadline) {
        if (stopRequested(stop_)) return std::unexpected(stop_->error());
        if (auto refused = hold_.refusal()) return std::unexpected(std::move(*refused));
        if (conn_ && config_.checkConnLiveness && !inTransaction_ && peerSpokeWhileIdle(conn_.get())) {
            drop();
            if (hold_.held()) {
                Error closed = makeError(std::string(msg::kClosedWhileIdle), ErrorKind::ConnectionLost);
                return std::unexpected(hold_.lose(std::move(closed)));
            }
        }
        if (conn_) return {};
        if (hold_.held()) return std::unexpected(hold_.loseClosed());
        auto m = connectClient(config_, deadline, stop_);
        if (!m) return std::unexpected(std::move(m.error()));
        conn_ = std::move(*m);
        canceller_->target(conn_.get());
        return {};
    }

    Bounds bounds(const Deadline& deadline) const { return Bounds{deadline, stop_, config_.addr}; }

    /// With multiStatements the text may hold several statements: every result is read, the first
    /// failure is returned, and the counts are those of the last statement.
    Result<ExecResult> textExec(std::string_view sql) {
        MYSQL* m = conn_.get();
        if (mysql_real_query(m, sql.data(), sql.size()) != 0) return std::unexpected(failed(clientError(m)));
        ExecResult out;
        for (;;) {
            ResultPtr discard(mysql_store_result(m));
            if (!discard && storeFailed(m)) return std::unexpected(failed(clientError(m)));
            out.rowsAffected = static_cast<std::int64_t>(mysql_affected_rows(m));
            out.lastInsertId = static_cast<std::int64_t>(mysql_insert_id(m));
            const int next = mysql_next_result(m);
            if (next < 0) return out;
            if (next > 0) return std::unexpected(failed(clientError(m)));
        }
    }

    /// The rows of the first statement; those of any further statements are read and dropped.
    Result<Rows> textQuery(std::string_view sql) {
        MYSQL* m = conn_.get();
        if (mysql_real_query(m, sql.data(), sql.size()) != 0) return std::unexpected(failed(clientError(m)));
        Rows rows;
        for (bool first = true;; first = false) {
            ResultPtr res(mysql_store_result(m));
            if (!res && storeFailed(m)) return std::unexpected(failed(clientError(m)));
            if (first && res) rows = textRows(res.get());
            const int next = mysql_next_result(m);
            if (next < 0) return rows;
            if (next > 0) return std::unexpected(failed(clientError(m)));
        }
    }

    static Rows textRows(MYSQL_RES* res) {
        Rows rows;
        const unsigned n = mysql_num_fields(res);
        MYSQL_FIELD* fields = mysql_fetch_fields(res);
        for (unsigned i = 0; i < n; ++i) rows.columns.emplace_back(fields[i].name);
        while (MYSQL_ROW row = mysql_fetch_row(res)) {
            unsigned long* lengths = mysql_fetch_lengths(res);
            auto& out = rows.values.emplace_back();
            for (unsigned i = 0; i < n; ++i) {
                if (row[i]) {
                    out.emplace_back(std::string(row[i], lengths[i]));
                } else {
                    out.emplace_back();
                }
            }
        }
        return rows;
    }

    /// Prepares through the cache, binds and executes; the caller frees the result.
    Result<MYSQL_STMT*> execute(std::string_view sql, std::span<const Value> args) {
        ParamBinding params(args, sent_);
        MYSQL_STMT* st = nullptr;
        if (auto* cached = cache_.find(sql)) st = *cached;
        if (!st && capabilities_.mariadb) return prepareAndExecute(sql, params);
        if (!st) {
            st = mysql_stmt_init(conn_.get());
            if (!st) return fail(std::string(msg::kOutOfMemory));
            if (mysql_stmt_prepare(st, sql.data(), sql.size()) != 0) {
                Error e = statementError(st);
                mysql_stmt_close(st);
                return std::unexpected(failed(std::move(e)));
            }
            cache_.insert(sql, st);
        }
        if (mysql_stmt_bind_param(st, params.binds.data()) != 0 || mysql_stmt_execute(st) != 0) {
            return std::unexpected(failed(statementError(st)));
        }
        return st;
    }

    /// A text's first execution on MariaDB: prepared and run in one round trip, and cached once the
    /// server ran it (after a failure the next execution prepares it again). MySQL servers take the
    /// two one after the other, as above.
    Result<MYSQL_STMT*> prepareAndExecute(std::string_view sql, ParamBinding& params) {
        MYSQL_STMT* st = mysql_stmt_init(conn_.get());
        if (!st) return fail(std::string(msg::kOutOfMemory));
        if (!prepareAndRun(st, sql, params.binds)) {
            Error e = statementError(st);
            mysql_stmt_close(st);
            return std::unexpected(failed(std::move(e)));
        }
        cache_.insert(sql, st);
        return st;
    }

    Result<Rows> fetchAll(MYSQL_STMT* st) {
        Rows rows;
        ResultPtr meta(mysql_stmt_result_metadata(st));
        if (!meta) return rows;
        my_bool updateMax = 1;
        mysql_stmt_attr_set(st, STMT_ATTR_UPDATE_MAX_LENGTH, &updateMax);
        if (mysql_stmt_store_result(st) != 0) return std::unexpected(failed(statementError(st)));
        const unsigned n = mysql_num_fields(meta.get());
        MYSQL_FIELD* fields = mysql_fetch_fields(meta.get());
        std::vector<MYSQL_BIND> binds(n);
        std::vector<std::string> buffers(n);
        std::vector<unsigned long> lengths(n);
        std::vector<my_bool> nulls(n);
        for (unsigned i = 0; i < n; ++i) {
            rows.columns.emplace_back(fields[i].name);
            buffers[i].resize(std::max<unsigned long>(fields[i].max_length, 64) + 1);
            binds[i] = MYSQL_BIND{};
            binds[i].buffer_type = MYSQL_TYPE_STRING;
            binds[i].buffer = buffers[i].data();
            binds[i].buffer_length = buffers[i].size();
            binds[i].length = &lengths[i];
            binds[i].is_null = &nulls[i];
        }
        if (mysql_stmt_bind_result(st, binds.data()) != 0) return std::unexpected(statementError(st));
        for (;;) {
            int rc = mysql_stmt_fetch(st);
            if (rc == MYSQL_NO_DATA) break;
            if (rc == 1) return std::unexpected(failed(statementError(st)));
            auto& row = rows.values.emplace_back();
            for (unsigned i = 0; i < n; ++i) {
                if (nulls[i]) {
                    row.emplace_back();
                } else if (lengths[i] <= buffers[i].size()) {
                    row.emplace_back(std::string(buffers[i].data(), lengths[i]));
                } else {
                    std::string whole(lengths[i], '\0');
                    MYSQL_BIND one{};
                    one.buffer_type = MYSQL_TYPE_STRING;
                    one.buffer = whole.data();
                    one.buffer_length = whole.size();
                    if (mysql_stmt_fetch_column(st, &one, i, 0) != 0) return std::unexpected(statementError(st));
                    row.emplace_back(std::move(whole));
                }
            }
        }
        return rows;
    }

    ConnConfig config_;
    StopRequest* stop_;
    std::shared_ptr<MysqlCanceller> canceller_;
    StopLink stopLink_{stop_, canceller_};
    std::function<DateTime(const DateTime&)> sent_;
    ServerInfo server_;
    Capabilities capabilities_;
    ClientPtr conn_;
    ConnectionHold hold_;
    StatementCache<MYSQL_STMT*, void (*)(MYSQL_STMT*&)> cache_;
    bool inTransaction_ = false;
    bool aloneUnderAutocommit_ = false;  // the statement in flight was sent without its begin (beginForOne)
};

}  // namespace

Result<std::unique_ptr<Connection>> open(std::string_view dsn, const OpenOptions& options) {
    auto config = parseConnString(dsn);
    if (!config) return std::unexpected(std::move(config.error()));
    auto conn = std::make_unique<MysqlConnection>(std::move(*config), options.stop);
    if (auto started = conn->start(options.deadline); !started) return std::unexpected(std::move(started.error()));
    return std::unique_ptr<Connection>(std::move(conn));
}

}  // namespace db::mysql
