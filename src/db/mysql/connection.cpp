#include "db/mysql/connection.hpp"

#include <mysql.h>

#include <cmath>
#include <functional>
#include <vector>

#include "db/civil_time.hpp"
#include "db/mysql/dsn.hpp"
#include "db/mysql/time_zone.hpp"
#include "db/render.hpp"
#include "db/statement_cache.hpp"

namespace db::mysql {
namespace {

constexpr std::string_view kDeadlineExceeded = "context deadline exceeded";

struct Close {
    void operator()(MYSQL* m) const { mysql_close(m); }
};
struct FreeResult {
    void operator()(MYSQL_RES* r) const { mysql_free_result(r); }
};
using MysqlPtr = std::unique_ptr<MYSQL, Close>;
using ResultPtr = std::unique_ptr<MYSQL_RES, FreeResult>;

/// The one place where a client failure becomes an error value.
Error clientError(MYSQL* m) { return makeError(mysql_error(m), std::to_string(mysql_errno(m))); }
Error statementError(MYSQL_STMT* st) { return makeError(mysql_stmt_error(st), std::to_string(mysql_stmt_errno(st))); }

unsigned int wholeSeconds(std::chrono::nanoseconds span) {
    auto s = std::chrono::duration_cast<std::chrono::duration<double>>(span).count();
    return s < 1 ? 1u : static_cast<unsigned int>(std::ceil(s));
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
                CivilTime c = toCivil(zone ? zone(t) : t);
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
    explicit MysqlConnection(DsnConfig config)
        : config_(std::move(config)), zone_(zoneConverter(config_.loc)),
          cache_([](MYSQL_STMT*& st) { mysql_stmt_close(st); }) {}
    ~MysqlConnection() override { close(); }

    const Syntax& syntax() const override { return mysql::syntax(); }
    const ServerInfo& server() const override { return server_; }

    Result<void> start() {
        auto rows = query("SELECT VERSION()", {});
        if (!rows) return std::unexpected(std::move(rows.error()));
        std::string version;
        if (!rows->values.empty() && rows->values[0][0]) version = *rows->values[0][0];
        server_ = serverInfoFromVersion(std::move(version));
        return {};
    }

    Result<ExecResult> exec(std::string_view sql, std::span<const Value> args) override {
        if (auto c = connect(Deadline{}); !c) return std::unexpected(std::move(c.error()));
        if (args.empty()) {
            if (mysql_real_query(conn_.get(), sql.data(), sql.size()) != 0) return std::unexpected(lost(clientError(conn_.get())));
            ResultPtr discard(mysql_store_result(conn_.get()));
            ExecResult out;
            out.rowsAffected = static_cast<std::int64_t>(mysql_affected_rows(conn_.get()));
            out.lastInsertId = static_cast<std::int64_t>(mysql_insert_id(conn_.get()));
            return out;
        }
        auto st = execute(sql, args);
        if (!st) return std::unexpected(std::move(st.error()));
        ExecResult out;
        out.rowsAffected = static_cast<std::int64_t>(mysql_stmt_affected_rows(*st));
        out.lastInsertId = static_cast<std::int64_t>(mysql_stmt_insert_id(*st));
        mysql_stmt_free_result(*st);
        return out;
    }

    Result<Rows> query(std::string_view sql, std::span<const Value> args) override {
        if (auto c = connect(Deadline{}); !c) return std::unexpected(std::move(c.error()));
        if (args.empty()) return textQuery(sql);
        auto st = execute(sql, args);
        if (!st) return std::unexpected(std::move(st.error()));
        auto rows = fetchAll(*st);
        mysql_stmt_free_result(*st);
        return rows;
    }

    Result<void> ping(const Deadline& deadline) override {
        if (deadline.expired()) return fail(std::string(kDeadlineExceeded));
        if (auto c = connect(deadline); !c) return c;
        if (mysql_ping(conn_.get()) != 0) return std::unexpected(lost(clientError(conn_.get())));
        return {};
    }

    Result<void> begin() override { return simple("START TRANSACTION"); }
    Result<void> commit() override { return simple("COMMIT"); }
    Result<void> rollback() override { return simple("ROLLBACK"); }

    void discardPreparedStatements() override { cache_.clear(); }

    void close() override {
        cache_.clear();
        conn_.reset();
    }

private:
    Result<void> simple(std::string_view sql) {
        auto r = exec(sql, {});
        if (!r) return std::unexpected(std::move(r.error()));
        return {};
    }

    /// A connection error means the connection is gone: the next use opens a new one.
    Error lost(Error e) {
        const std::string& code = e.code;
        if (code == "2006" || code == "2013" || code == "2055") {
            cache_.forget();
            conn_.reset();
        }
        return e;
    }

    Result<void> connect(const Deadline& deadline) {
        if (conn_) return {};
        MysqlPtr m(mysql_init(nullptr));
        if (!m) return fail("out of memory");
        std::optional<std::chrono::nanoseconds> timeout = config_.timeout;
        if (auto left = deadline.remaining(); left && (!timeout || *left < *timeout)) timeout = *left;
        if (timeout) {
            unsigned int s = wholeSeconds(*timeout);
            mysql_optionsv(m.get(), MYSQL_OPT_CONNECT_TIMEOUT, &s);
        }
        if (config_.readTimeout) {
            unsigned int s = wholeSeconds(*config_.readTimeout);
            mysql_optionsv(m.get(), MYSQL_OPT_READ_TIMEOUT, &s);
        }
        if (config_.writeTimeout) {
            unsigned int s = wholeSeconds(*config_.writeTimeout);
            mysql_optionsv(m.get(), MYSQL_OPT_WRITE_TIMEOUT, &s);
        }
        std::string charset = config_.charset.empty() ? "utf8mb4" : config_.charset.substr(0, config_.charset.find(','));
        mysql_optionsv(m.get(), MYSQL_SET_CHARSET_NAME, charset.c_str());
        unsigned int localInfile = config_.allowAllFiles ? 1 : 0;
        mysql_optionsv(m.get(), MYSQL_OPT_LOCAL_INFILE, &localInfile);
        if (config_.compress) mysql_optionsv(m.get(), MYSQL_OPT_COMPRESS, nullptr);
        unsigned long maxPacket = static_cast<unsigned long>(config_.maxAllowedPacket);
        mysql_optionsv(m.get(), MYSQL_OPT_MAX_ALLOWED_PACKET, &maxPacket);
        applyTls(m.get());

        unsigned long flags = 0;
        if (config_.clientFoundRows) flags |= CLIENT_FOUND_ROWS;
        if (config_.multiStatements) flags |= CLIENT_MULTI_STATEMENTS;
        const bool unixSocket = config_.net == "unix";
        const std::string host = unixSocket ? "localhost" : config_.host();
        if (!mysql_real_connect(m.get(), host.c_str(), config_.user.c_str(), config_.password.c_str(),
                                config_.dbName.empty() ? nullptr : config_.dbName.c_str(),
                                unixSocket ? 0 : config_.port(), unixSocket ? config_.addr.c_str() : nullptr,
                                flags)) {
            return std::unexpected(clientError(m.get()));
        }
        for (const auto& [name, value] : config_.systemVariables) {
            std::string set = "SET " + name + "=" + value;
            if (mysql_real_query(m.get(), set.data(), set.size()) != 0) return std::unexpected(clientError(m.get()));
        }
        if (!config_.collation.empty()) {
            std::string set = "SET NAMES " + charset + " COLLATE " + config_.collation;
            if (mysql_real_query(m.get(), set.data(), set.size()) != 0) return std::unexpected(clientError(m.get()));
        }
        conn_ = std::move(m);
        return {};
    }

    void applyTls(MYSQL* m) {
        const std::string& tls = config_.tls;
        if (tls.empty() || tls == "false") return;
        my_bool on = 1;
        my_bool verify = tls == "true" ? 1 : 0;
        if (tls == "preferred") {
            mysql_ssl_set(m, nullptr, nullptr, nullptr, nullptr, nullptr);
        } else {
            mysql_optionsv(m, MYSQL_OPT_SSL_ENFORCE, &on);
        }
        mysql_optionsv(m, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verify);
    }

    Result<Rows> textQuery(std::string_view sql) {
        if (mysql_real_query(conn_.get(), sql.data(), sql.size()) != 0) return std::unexpected(lost(clientError(conn_.get())));
        ResultPtr res(mysql_store_result(conn_.get()));
        Rows rows;
        if (!res) {
            if (mysql_field_count(conn_.get()) != 0) return std::unexpected(clientError(conn_.get()));
            return rows;
        }
        const unsigned n = mysql_num_fields(res.get());
        MYSQL_FIELD* fields = mysql_fetch_fields(res.get());
        for (unsigned i = 0; i < n; ++i) rows.columns.emplace_back(fields[i].name);
        while (MYSQL_ROW row = mysql_fetch_row(res.get())) {
            unsigned long* lengths = mysql_fetch_lengths(res.get());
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
        MYSQL_STMT* st = nullptr;
        if (auto* cached = cache_.find(sql)) st = *cached;
        if (!st) {
            st = mysql_stmt_init(conn_.get());
            if (!st) return fail("out of memory");
            if (mysql_stmt_prepare(st, sql.data(), sql.size()) != 0) {
                Error e = statementError(st);
                mysql_stmt_close(st);
                return std::unexpected(lost(std::move(e)));
            }
            cache_.insert(sql, st);
        }
        ParamBinding params(args, zone_);
        if (mysql_stmt_bind_param(st, params.binds.data()) != 0 || mysql_stmt_execute(st) != 0) {
            Error e = statementError(st);
            if (e.code == "2006" || e.code == "2013" || e.code == "2055") {
                cache_.forget();
                conn_.reset();
            }
            return std::unexpected(std::move(e));
        }
        return st;
    }

    Result<Rows> fetchAll(MYSQL_STMT* st) {
        Rows rows;
        ResultPtr meta(mysql_stmt_result_metadata(st));
        if (!meta) return rows;
        my_bool updateMax = 1;
        mysql_stmt_attr_set(st, STMT_ATTR_UPDATE_MAX_LENGTH, &updateMax);
        if (mysql_stmt_store_result(st) != 0) return std::unexpected(statementError(st));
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
            if (rc == 1) return std::unexpected(statementError(st));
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

    DsnConfig config_;
    std::function<DateTime(const DateTime&)> zone_;
    ServerInfo server_;
    MysqlPtr conn_;
    StatementCache<MYSQL_STMT*, void (*)(MYSQL_STMT*&)> cache_;
};

}  // namespace

Result<std::unique_ptr<Connection>> open(std::string_view dsn) {
    auto config = parseDsn(dsn);
    if (!config) return std::unexpected(std::move(config.error()));
    auto conn = std::make_unique<MysqlConnection>(std::move(*config));
    if (auto started = conn->start(); !started) return std::unexpected(std::move(started.error()));
    return std::unique_ptr<Connection>(std::move(conn));
}

}  // namespace db::mysql
