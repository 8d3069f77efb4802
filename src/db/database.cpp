/*
 * Sends statements to the pool, times them and writes each to the trace. exec, query and queryRow
 * share traced() and differ in the pool call and in how rows are counted; the transaction methods
 * share inTransaction(), which tracks nesting in txDepth_. Savepoints go through exec and so
 * appear in the trace, while begin, commit and rollback go straight to the pool. The nesting depth
 * and the current location are plain members without a lock, so a handle serves one thread at a
 * time.
 */
#include "db/database.hpp"

#include <chrono>

#include "db/messages.hpp"
#include "db/render.hpp"

namespace db {
namespace {

std::optional<std::int64_t> affected(const ExecResult& r) { return r.rowsAffected; }
std::optional<std::int64_t> rowCount(const Rows& r) { return static_cast<std::int64_t>(r.values.size()); }
std::optional<std::int64_t> noCount(const Rows&) { return std::nullopt; }

}  // namespace

Database::Database(std::unique_ptr<Connection> pool, TraceLog& trace, TraceZone zone, Where opened)
    : pool_(std::move(pool)), trace_(trace), zone_(std::move(zone)), inFlight_(opened) {
    // The callback reads inFlight_ when a warning arrives, not now, so the warning is shown at the
    // statement then running. A null pool is accepted here and reported by pool(); sending a
    // statement needs a real one.
    if (pool_) pool_->routeServerWarnings([this](std::string_view warning) { trace_.warn(inFlight_, warning); });
}

Result<Connection*> Database::pool() {
    if (!pool_) return fail(std::string(messages::kInvalidDb));
    return pool_.get();
}

std::string Database::explain(const Statement& st) const { return renderForTrace(syntax(), st.sql, st.args, zone_); }

template <class T, class Run>
Result<T> Database::traced(const Statement& st, Where where, std::optional<std::int64_t> (*count)(const T&), Run run) {
    // Must be set before run(), since warnings may arrive during the call.
    inFlight_ = where;
    const auto start = std::chrono::steady_clock::now();
    Result<T> result = run();
    // Taken before explain() renders the statement, so the time covers the pool call alone.
    const auto elapsed = std::chrono::steady_clock::now() - start;
    std::optional<std::int64_t> rows;
    // count(T{}) asks whether this kind of statement is counted at all. rowCount of empty Rows is
    // 0, so a failed query() shows 0 rows; noCount gives nothing, so a failed queryRow() keeps its
    // count empty.
    if (result) {
        rows = count(*result);
    } else if (count(T{}).has_value()) {
        rows = 0;  // a failed counted statement touched nothing
    }
    trace_.statement(where, std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed), explain(st), rows,
                     result ? nullptr : &result.error());
    return result;
}

Result<ExecResult> Database::exec(const Statement& st, Where where) {
    return traced<ExecResult>(st, where, &affected, [&] { return pool_->exec(st.sql, st.args); });
}

Result<void> Database::run(const Statement& st, Where where) {
    auto r = exec(st, where);
    if (!r) return std::unexpected(std::move(r.error()));
    return {};
}

Result<Rows> Database::query(const Statement& st, Where where) {
    return traced<Rows>(st, where, &rowCount, [&] { return pool_->query(st.sql, st.args); });
}

// Adds no row limit: the pool call is the same as in query(), and only the count differs.
Result<Rows> Database::queryRow(const Statement& st, Where where) {
    return traced<Rows>(st, where, &noCount, [&] { return pool_->query(st.sql, st.args); });
}

Result<ExecResult> Database::execInTransaction(const Statement& st, Where where) {
    ExecResult out;
    auto done = inTransaction(
        [&]() -> Result<void> {
            auto r = exec(st, where);
            if (!r) return std::unexpected(std::move(r.error()));
            out = *r;
            return {};
        },
        where, true);
    // The commit can fail after the statement succeeded; its error is then returned and the
    // collected result dropped.
    if (!done) return std::unexpected(std::move(done.error()));
    return out;
}

Result<Rows> Database::queryInTransaction(const Statement& st, Where where) {
    Rows out;
    auto done = inTransaction(
        [&]() -> Result<void> {
            auto r = query(st, where);
            if (!r) return std::unexpected(std::move(r.error()));
            out = std::move(*r);
            return {};
        },
        where, true);
    if (!done) return std::unexpected(std::move(done.error()));
    return out;
}

Result<void> Database::transaction(const std::function<Result<void>()>& body, Where where) {
    return inTransaction(body, where, false);
}

Result<void> Database::inTransaction(const std::function<Result<void>()>& body, Where where, bool oneStatement) {
    const bool nested = txDepth_ > 0;
    // Named after the depth before it is raised: the first nested call uses sp1, one inside it
    // sp2. Siblings reuse a name, and a rollback goes to the newest savepoint of that name.
    const std::string savepoint = "sp" + std::to_string(txDepth_);
    if (nested) {
        auto r = exec(Statement{"SAVEPOINT " + savepoint, {}}, where);
        if (!r) return std::unexpected(std::move(r.error()));
    } else {
        auto r = oneStatement ? pool_->beginForOne() : pool_->begin();
        if (!r) return r;
    }
    // Raised only once the begin or savepoint succeeded, so a failed start leaves the depth
    // unchanged.
    ++txDepth_;
    auto outcome = body();
    --txDepth_;
    if (!outcome) {
        if (nested) {
            (void)exec(Statement{"ROLLBACK TO SAVEPOINT " + savepoint, {}}, where);
        } else {
            (void)pool_->rollback();
        }
        // The rollback's own result is ignored, so the caller sees why the body failed.
        return outcome;
    }
    // The savepoint's work becomes permanent only with the outermost commit.
    if (nested) return {};
    return pool_->commit();
}

}  // namespace db
