#include "db/sqlite/connection.hpp"

#include <sqlite3.h>

#include <vector>

#include "db/sqlite/busy_wait.hpp"
#include "db/sqlite/cancel.hpp"
#include "db/sqlite/capabilities.hpp"
#include "db/sqlite/client_error.hpp"
#include "db/sqlite/handles.hpp"
#include "util/civil_time.hpp"
#include "db/sqlite/syntax.hpp"
#include "db/sqlite/conn_string.hpp"
#include "db/messages.hpp"
#include "db/statement_cache.hpp"

namespace db::sqlite {
namespace {

/// How many virtual-machine steps a statement takes between two looks at the stop request.
constexpr int kProgressSteps = 10000;

/// Interrupts the running statement once a stop was requested.
int stoppedWhileRunning(void* stop) { return stopRequested(static_cast<const StopRequest*>(stop)) ? 1 : 0; }

// Picks the sqlite3_bind call by the type held in the variant and returns SQLite's result code.
// `index` counts from 1, as SQLite does. Booleans are stored as the integers 1 and 0, since SQLite
// has no boolean type.
int bindValue(sqlite3_stmt* st, int index, const Value& v) {
    struct Binder {
        sqlite3_stmt* st;
        int i;
        int operator()(std::monostate) const { return sqlite3_bind_null(st, i); }
        int operator()(bool b) const { return sqlite3_bind_int64(st, i, b ? 1 : 0); }
        int operator()(std::int64_t n) const { return sqlite3_bind_int64(st, i, n); }
        int operator()(std::uint64_t n) const { return sqlite3_bind_int64(st, i, static_cast<sqlite3_int64>(n)); }
        int operator()(double d) const { return sqlite3_bind_double(st, i, d); }
        int operator()(const std::string& s) const {
            // SQLITE_TRANSIENT makes SQLite take its own copy, so the argument need not live until
            // the statement is stepped.
            return sqlite3_bind_text64(st, i, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        }
        int operator()(const Bytes& b) const {
            return sqlite3_bind_blob64(st, i, b.data.data(), b.data.size(), SQLITE_TRANSIENT);
        }
        int operator()(const DateTime& t) const {
            // Stored as text with the zone offset, the fraction without trailing zeros.
            std::string text = util::formatDateTimeWithOffset(t);
            // The copy is essential here: `text` is a local that is gone when this call returns.
            return sqlite3_bind_text64(st, i, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        }
    };
    return std::visit(Binder{st, index}, v);
}

// Holds the handle, its cached statements and a raw pointer to the stop request, which must
// outlive the connection.
class SqliteConnection final : public Connection {
public:
    SqliteConnection(ConnConfig config, StopRequest* stop)
        : config_(std::move(config)),
          stop_(stop),
          busy_(stop),
          cache_([](sqlite3_stmt*& st) { sqlite3_finalize(st); }) {}
    ~SqliteConnection() override { close(); }

    const Syntax& syntax() const override { return sqlite::syntax(); }
    const ServerInfo& server() const override { return server_; }

    /// Opens the database with "select sqlite_version()"; waits on a locked file end by the deadline.
    Result<void> start(const Deadline& deadline) {
        busy_.limit(&deadline);
        // Takes the limit back on each way out of start(). The busy wait holds a pointer to the
        // caller's deadline, which must not be used after this call.
        struct Unlimit {
            BusyWait& busy;
            ~Unlimit() { busy.limit(nullptr); }
        } unlimit{busy_};
        auto rows = query("select sqlite_version()", {});
        if (!rows) return std::unexpected(std::move(rows.error()));
        // The row, and then the optional value in it, are tested before they are read; otherwise
        // the version stays as it was.
        if (!rows->values.empty() && rows->values[0][0]) server_.version = *rows->values[0][0];
        // Derived from the version, so it has to come after it.
        server_.returning = supportsReturning(server_.version);
        return {};
    }

    Result<ExecResult> exec(std::string_view sql, std::span<const Value> args) override {
        ExecResult out;
        auto done = run(sql, args, nullptr);
        if (!done) return std::unexpected(std::move(done.error()));
        // Both numbers belong to the handle, not to the statement, and must be read before
        // anything else runs on this connection.
        out.rowsAffected = sqlite3_changes64(db_.get());
        out.lastInsertId = sqlite3_last_insert_rowid(db_.get());
        return out;
    }

    Result<Rows> query(std::string_view sql, std::span<const Value> args) override {
        Rows rows;
        auto done = run(sql, args, &rows);
        if (!done) return std::unexpected(std::move(done.error()));
        return rows;
    }

    // Opens the database if it is not open yet; on an open handle it succeeds without running a
    // statement.
    Result<void> ping(const Deadline& deadline) override {
        // A stop comes first, also once the deadline has passed.
        if (stopRequested(stop_)) return std::unexpected(stop_->error());
        if (deadline.expired()) {
            return std::unexpected(makeError(std::string(db::messages::kDeadlineExceeded), ErrorKind::TimedOut));
        }
        return connect();
    }

    Result<void> begin() override { return simple(beginStatement(config_.txLock)); }
    Result<void> commit() override { return simple("COMMIT"); }
    Result<void> rollback() override { return simple("ROLLBACK"); }

    void discardPreparedStatements() override { cache_.clear(); }

    // The canceller lets go of the handle first, so that a stop cannot reach a closed one. The
    // cached statements are finalized next, as SQLite does not fully close a handle that still has
    // some. A later run() or ping() finds db_ empty and opens the database again.
    void close() override {
        canceller_->target(nullptr);
        cache_.clear();
        db_.reset();
    }

private:
    /// _loc changes nothing here: date-times come back as the text SQLite stores.
    Result<void> connect() {
        if (db_) return {};
        // The create flag is set in all cases; a "file:" name can narrow it with its own mode,
        // which SQLite reads because of SQLITE_OPEN_URI.
        int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI;
        flags |= config_.fullMutex ? SQLITE_OPEN_FULLMUTEX : SQLITE_OPEN_NOMUTEX;
        sqlite3* raw = nullptr;
        int rc = sqlite3_open_v2(config_.fileName.c_str(), &raw, flags,
                                 config_.vfs.empty() ? nullptr : config_.vfs.c_str());
        // Takes ownership before the result is checked: SQLite usually hands out a handle even
        // when opening fails, and it must be closed after the error has been read from it.
        DatabasePtr db(raw);
        if (rc != SQLITE_OK) return std::unexpected(clientError(db.get(), rc, config_.path, config_.createsFile));
        for (std::size_t i = 0; i < config_.connectStatements.size(); ++i) {
            rc = sqlite3_exec(db.get(), config_.connectStatements[i].c_str(), nullptr, nullptr, nullptr);
            if (rc != SQLITE_OK) return std::unexpected(clientError(db.get(), rc, config_.path));
            // The first statement sets busy_timeout; the waits of the others are ours already.
            if (i == 0) busy_.install(db.get(), busyTimeout(db.get()));
        }
        // An interrupt that comes between statements is lost; the stop request itself is not.
        sqlite3_progress_handler(db.get(), kProgressSteps, &stoppedWhileRunning, stop_);
        db_ = std::move(db);
        canceller_->target(db_.get());
        return {};
    }

    /// What "PRAGMA busy_timeout = %d;" set.
    static std::chrono::milliseconds busyTimeout(sqlite3* db) {
        sqlite3_stmt* raw = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA busy_timeout", -1, &raw, nullptr);
        const StatementPtr st(raw);
        const bool row = st && sqlite3_step(st.get()) == SQLITE_ROW;
        return std::chrono::milliseconds{row ? sqlite3_column_int64(st.get(), 0) : 0};
    }

    Result<void> simple(std::string_view sql) {
        auto r = exec(sql, {});
        if (!r) return std::unexpected(std::move(r.error()));
        return {};
    }

    /// Prepares (through the cache when there are parameters), binds, and steps to the end.
    Result<void> run(std::string_view sql, std::span<const Value> args, Rows* rows) {
        // Checked before connecting, so a stopped connection neither opens the file nor prepares
        // anything.
        if (stopRequested(stop_)) return std::unexpected(stop_->error());
        if (auto c = connect(); !c) return c;
        sqlite3_stmt* st = nullptr;
        // Declared before `reset` below, so it is destroyed after it: the statement is reset first
        // and finalized last.
        StatementPtr oneOff;
        if (!args.empty()) {
            if (auto* cached = cache_.find(sql)) st = *cached;
        }
        if (!st) {
            const unsigned flags = args.empty() ? 0 : SQLITE_PREPARE_PERSISTENT;
            int rc = sqlite3_prepare_v3(db_.get(), sql.data(), static_cast<int>(sql.size()), flags, &st, nullptr);
            if (rc != SQLITE_OK) return std::unexpected(clientError(db_.get(), rc, config_.path));
            if (args.empty()) {
                // A statement without arguments is finalized when run() returns; one with
                // arguments passes to the cache, which finalizes it when cleared.
                oneOff.reset(st);
            } else {
                cache_.insert(sql, st);
            }
        }
        // Runs on success and on failure. Resetting ends the statement's hold on the database and
        // makes a cached one ready for reuse; clearing the bindings frees the copied arguments.
        struct Reset {
            sqlite3_stmt* st;
            ~Reset() {
                if (st) {
                    sqlite3_reset(st);
                    sqlite3_clear_bindings(st);
                }
            }
        } reset{st};
        if (!st) return {};  // only white space or a comment
        for (std::size_t i = 0; i < args.size(); ++i) {
            int rc = bindValue(st, static_cast<int>(i + 1), args[i]);
            if (rc != SQLITE_OK) return std::unexpected(clientError(db_.get(), rc, config_.path));
        }
        const int columns = sqlite3_column_count(st);
        if (rows) {
            for (int c = 0; c < columns; ++c) rows->columns.emplace_back(sqlite3_column_name(st, c));
        }
        for (;;) {
            int rc = sqlite3_step(st);
            if (rc == SQLITE_DONE) return {};
            // A busy wait that a stop ended is the stop's.
            if (rc != SQLITE_ROW) {
                return std::unexpected(claimedByStop(stop_, clientError(db_.get(), rc, config_.path)));
            }
            // Without `rows` the result is dropped, but stepping goes on, because the statement
            // has finished its work only at SQLITE_DONE.
            if (!rows) continue;
            auto& row = rows->values.emplace_back();
            row.reserve(static_cast<std::size_t>(columns));
            for (int c = 0; c < columns; ++c) {
                // The type is asked first, as it is no longer defined once sqlite3_column_text has
                // converted the value.
                if (sqlite3_column_type(st, c) == SQLITE_NULL) {
                    row.emplace_back();
                } else {
                    auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
                    // The byte count is read after the text call, so it is the length of the UTF-8
                    // form; using it keeps zero bytes inside the value.
                    row.emplace_back(std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(st, c))));
                }
            }
        }
    }

    ConnConfig config_;
    StopRequest* stop_;
    // The order of the members matters: stopLink_ is built from stop_ and canceller_, and cache_
    // comes after db_ so that its statements go before the handle.
    std::shared_ptr<SqliteCanceller> canceller_ = std::make_shared<SqliteCanceller>();
    StopLink stopLink_{stop_, canceller_};
    BusyWait busy_;
    ServerInfo server_;
    DatabasePtr db_;
    StatementCache<sqlite3_stmt*, void (*)(sqlite3_stmt*&)> cache_;
};

}  // namespace

Result<std::unique_ptr<Connection>> open(std::string_view dsn, const OpenOptions& options) {
    auto config = parseConnString(dsn);
    if (!config) return std::unexpected(std::move(config.error()));
    auto conn = std::make_unique<SqliteConnection>(std::move(*config), options.stop);
    // If the first query fails, `conn` is destroyed on return, which closes the handle.
    if (auto started = conn->start(options.deadline); !started) return std::unexpected(std::move(started.error()));
    return std::unique_ptr<Connection>(std::move(conn));
}

}  // namespace db::sqlite
