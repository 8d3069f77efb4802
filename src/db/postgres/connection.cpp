#include "db/postgres/connection.hpp"

#include <libpq-fe.h>
#include <poll.h>

#include <cerrno>
#include <climits>
#include <functional>
#include <vector>

#include "db/civil_time.hpp"
#include "db/render.hpp"
#include "db/statement_cache.hpp"

namespace db::postgres {
namespace {

constexpr std::string_view kDeadlineExceeded = "context deadline exceeded";

struct Finish {
    void operator()(PGconn* c) const { PQfinish(c); }
};
struct Clear {
    void operator()(PGresult* r) const { PQclear(r); }
};
using ConnPtr = std::unique_ptr<PGconn, Finish>;
using ResultPtr = std::unique_ptr<PGresult, Clear>;

std::string trimmed(const char* text) {
    std::string s = text ? text : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

/// The one place where a libpq failure becomes an error value.
Error clientError(PGconn* conn, const PGresult* res) {
    if (res) {
        const char* severity = PQresultErrorField(res, PG_DIAG_SEVERITY);
        const char* primary = PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY);
        const char* state = PQresultErrorField(res, PG_DIAG_SQLSTATE);
        if (severity && primary) return makeError(std::string(severity) + ": " + primary, state ? state : "");
        std::string text = trimmed(PQresultErrorMessage(res));
        if (!text.empty()) return makeError(text, state ? state : "");
    }
    return makeError(trimmed(conn ? PQerrorMessage(conn) : "out of memory"));
}

std::string paramText(const Value& v) {
    struct Text {
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(bool b) const { return b ? "true" : "false"; }
        std::string operator()(std::int64_t n) const { return std::to_string(n); }
        std::string operator()(std::uint64_t n) const { return std::to_string(n); }
        std::string operator()(double d) const { return shortestDecimal(d); }
        std::string operator()(const std::string& s) const { return s; }
        std::string operator()(const Bytes& b) const { return b.data; }
        std::string operator()(const DateTime& t) const { return formatDateTime(t, 6) + formatOffset(t.offset); }
    };
    return std::visit(Text{}, v);
}

/// Waits until the socket is ready or the deadline passes; false on time-out.
bool waitSocket(int fd, bool forWrite, const Deadline& deadline) {
    pollfd p{fd, static_cast<short>(forWrite ? POLLOUT : POLLIN), 0};
    for (;;) {
        int timeoutMs = -1;
        if (auto left = deadline.remaining()) {
            auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*left).count();
            if (ms <= 0) return false;
            timeoutMs = ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
        }
        int rc = ::poll(&p, 1, timeoutMs);
        if (rc > 0) return true;
        if (rc == 0) return false;
        if (errno != EINTR) return true;  // let libpq report the socket error
    }
}

class PostgresConnection final : public Connection {
public:
    explicit PostgresConnection(std::string dsn)
        : dsn_(std::move(dsn)), cache_([this](std::string& name) { deallocate(name); }) {}
    ~PostgresConnection() override { close(); }

    const Syntax& syntax() const override { return postgres::syntax(); }
    const ServerInfo& server() const override { return server_; }

    Result<ExecResult> exec(std::string_view sql, std::span<const Value> args) override {
        auto res = run(sql, args, Deadline{});
        if (!res) return std::unexpected(std::move(res.error()));
        ExecResult out;
        const char* tuples = PQcmdTuples(res->get());
        if (tuples && *tuples) out.rowsAffected = std::stoll(tuples);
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
        if (deadline.expired()) return fail(std::string(kDeadlineExceeded));
        auto res = run("-- ping", {}, deadline);
        if (!res) return std::unexpected(std::move(res.error()));
        return {};
    }

    Result<void> begin() override { return simple("begin"); }
    Result<void> commit() override { return simple("commit"); }
    Result<void> rollback() override { return simple("rollback"); }

    void discardPreparedStatements() override { cache_.clear(); }

    void close() override {
        cache_.forget();
        conn_.reset();
    }

private:
    Result<void> simple(std::string_view sql) {
        auto r = run(sql, {}, Deadline{});
        if (!r) return std::unexpected(std::move(r.error()));
        return {};
    }

    /// Opens the connection without blocking past the deadline.
    Result<void> connect(const Deadline& deadline) {
        if (conn_ && PQstatus(conn_.get()) == CONNECTION_OK) return {};
        cache_.forget();
        conn_.reset();
        const char* keywords[] = {"dbname", nullptr};
        const char* values[] = {dsn_.c_str(), nullptr};
        ConnPtr conn(PQconnectStartParams(keywords, values, 1));
        if (!conn) return fail("out of memory");
        if (PQstatus(conn.get()) == CONNECTION_BAD) return std::unexpected(clientError(conn.get(), nullptr));
        PostgresPollingStatusType state = PGRES_POLLING_WRITING;
        for (;;) {
            if (state == PGRES_POLLING_OK) break;
            if (state == PGRES_POLLING_FAILED) return std::unexpected(clientError(conn.get(), nullptr));
            if (!waitSocket(PQsocket(conn.get()), state == PGRES_POLLING_WRITING, deadline)) {
                return fail(std::string(kDeadlineExceeded));
            }
            state = PQconnectPoll(conn.get());
        }
        conn_ = std::move(conn);
        return {};
    }

    /// Waits for the single result of a sent command, within the deadline.
    Result<ResultPtr> collect(const Deadline& deadline) {
        PGconn* c = conn_.get();
        ResultPtr last;
        for (;;) {
            while (PQisBusy(c)) {
                if (!waitSocket(PQsocket(c), false, deadline)) {
                    conn_.reset();  // abandon the command; the next use reconnects
                    cache_.forget();
                    return fail(std::string(kDeadlineExceeded));
                }
                if (!PQconsumeInput(c)) return std::unexpected(clientError(c, nullptr));
            }
            ResultPtr r(PQgetResult(c));
            if (!r) break;
            last = std::move(r);
        }
        if (!last) return std::unexpected(clientError(c, nullptr));
        ExecStatusType status = PQresultStatus(last.get());
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_EMPTY_QUERY) {
            return std::unexpected(clientError(c, last.get()));
        }
        return last;
    }

    Result<ResultPtr> run(std::string_view sql, std::span<const Value> args, const Deadline& deadline) {
        if (auto c = connect(deadline); !c) return std::unexpected(std::move(c.error()));
        PGconn* c = conn_.get();
        const std::string text(sql);
        if (args.empty()) {
            if (!PQsendQuery(c, text.c_str())) return std::unexpected(clientError(c, nullptr));
            return collect(deadline);
        }
        std::string* name = cache_.find(sql);
        if (!name) {
            std::string fresh = "stmtcache_" + std::to_string(++prepared_);
            if (!PQsendPrepare(c, fresh.c_str(), text.c_str(), static_cast<int>(args.size()), nullptr)) {
                return std::unexpected(clientError(c, nullptr));
            }
            auto prep = collect(deadline);
            if (!prep) return prep;
            name = &cache_.insert(sql, std::move(fresh));
        }
        std::vector<std::string> texts;
        std::vector<const char*> values;
        texts.reserve(args.size());
        values.reserve(args.size());
        for (const auto& a : args) {
            texts.push_back(paramText(a));
            values.push_back(std::holds_alternative<std::monostate>(a) ? nullptr : texts.back().c_str());
        }
        if (!PQsendQueryPrepared(c, name->c_str(), static_cast<int>(args.size()), values.data(), nullptr, nullptr,
                                 0)) {
            return std::unexpected(clientError(c, nullptr));
        }
        return collect(deadline);
    }

    void deallocate(const std::string& name) {
        if (!conn_ || PQstatus(conn_.get()) != CONNECTION_OK) return;
        ResultPtr r(PQexec(conn_.get(), ("DEALLOCATE " + name).c_str()));
    }

    std::string dsn_;
    ServerInfo server_ = [] {
        ServerInfo info;
        info.returning = true;
        return info;
    }();
    ConnPtr conn_;
    StatementCache<std::string, std::function<void(std::string&)>> cache_;
    std::uint64_t prepared_ = 0;
};

}  // namespace

Result<std::unique_ptr<Connection>> open(std::string_view dsn) {
    char* message = nullptr;
    PQconninfoOption* options = PQconninfoParse(std::string(dsn).c_str(), &message);
    if (!options) {
        Error e = makeError(trimmed(message ? message : "out of memory"));
        PQfreemem(message);
        return std::unexpected(std::move(e));
    }
    PQconninfoFree(options);
    return std::unique_ptr<Connection>(std::make_unique<PostgresConnection>(std::string(dsn)));
}

}  // namespace db::postgres
