/*
 * Moves a database forward or back through a list of migration steps. For each step it considers,
 * an operation asks hasRun, calls the step's own function and then inserts or deletes the step's
 * row, so the tracking table follows what has succeeded. The first failure ends the operation, and
 * what was done before it is not undone here. Database errors are passed on as they are, while the
 * runner's own go through runnerError.
 */
#include "migrate/runner.hpp"

#include <set>

#include "db/catalog_query.hpp"
#include "db/dialect.hpp"
#include "migrate/messages.hpp"
#include "migrate/tracking_table.hpp"
#include "reconcile/reconciler.hpp"

namespace migrate {
namespace {

/// The runner's own failures carry its name in front.
std::unexpected<db::Error> runnerError(std::string_view text) {
    return std::unexpected(db::wrap(db::makeError(std::string(text)), std::string(kRunnerPrefix)));
}

db::Value text(const std::string& s) { return db::Value{s}; }

}  // namespace

MigrationRunner::MigrationRunner(db::Database& db, RunnerOptions options, std::vector<MigrationStep> steps)
    : db_(db), options_(std::move(options)), steps_(std::move(steps)) {
    if (options_.TrackingTable.empty()) options_.TrackingTable = kDefaultTrackingTable;
    if (options_.IdColumn.empty()) options_.IdColumn = kDefaultIdColumn;
    if (options_.IdColumnSize == 0) options_.IdColumnSize = kDefaultIdColumnSize;
}

// Only a missing table is created; one that exists is left as it is, even if its columns differ
// from the options.
db::Result<void> MigrationRunner::ensureTrackingTable() {
    if (db_.dialect().tableExists(db_, options_.TrackingTable, std::source_location::current())) return {};
    const db::TableSpec spec = trackingTableSpec(options_, db_.dialect());
    // The reconciler takes a span of tables, so the single spec is passed as a span of length one.
    return reconcile::SchemaReconciler(db_).ReconcileSchema(std::span(&spec, 1));
}

// Counts the rows with this ID instead of fetching them; any count above zero means the step has
// run.
db::Result<bool> MigrationRunner::hasRun(const MigrationStep& step) {
    auto rows = db_.query(db::buildStatement(db_.syntax(), "SELECT count(*) FROM ? WHERE " + options_.IdColumn + " = ?",
                                             {db::Ident{options_.TrackingTable}, text(step.Id)}));
    if (!rows) return std::unexpected(std::move(rows.error()));
    auto count = db::readCount(*rows);
    if (!count) return std::unexpected(std::move(count.error()));
    return *count > 0;
}

db::Result<void> MigrationRunner::recordApplied(const std::string& id) {
    auto r = db_.execInTransaction(db::buildStatement(db_.syntax(), "INSERT INTO ? ? VALUES ?",
                                                      {db::Ident{options_.TrackingTable},
                                                       db::IdentList{{options_.IdColumn}},
                                                       db::ValueList{{text(id)}}}));
    if (!r) return std::unexpected(std::move(r.error()));
    return {};
}

db::Result<void> MigrationRunner::eraseRecord(const std::string& id) {
    auto r = db_.execInTransaction(db::buildStatement(
        db_.syntax(), "DELETE FROM ? WHERE " + options_.IdColumn + " = ?", {db::Ident{options_.TrackingTable}, text(id)}));
    if (!r) return std::unexpected(std::move(r.error()));
    return {};
}

// Checks the list for reserved and duplicate IDs before it touches the database, so such a list
// changes nothing. Then it walks the steps in order and skips those already recorded, which lets a
// repeated call continue where an earlier one failed.
db::Result<void> MigrationRunner::ApplyPending() {
    if (steps_.empty()) return runnerError(kNoMigrationDefined);
    for (const auto& step : steps_) {
        if (step.Id == kReservedId) return runnerError(reservedIdMessage(step.Id));
    }
    std::set<std::string> seen;
    for (const auto& step : steps_) {
        if (!seen.insert(step.Id).second) return runnerError(duplicatedIdMessage(step.Id));
    }
    if (auto r = ensureTrackingTable(); !r) return r;
    const std::string& lastId = steps_.back().Id;
    for (const auto& step : steps_) {
        // An empty ID is noticed only when its turn comes, so the steps before it have been
        // applied by then. Two empty IDs are already refused as duplicates above.
        if (step.Id.empty()) return runnerError(kMissingId);
        auto ran = hasRun(step);
        if (!ran) return std::unexpected(std::move(ran.error()));
        if (!*ran) {
            if (auto applied = step.Apply(db_); !applied) return applied;
            // The row is written only after Apply succeeded: a failed step stays unrecorded and is
            // tried again on the next call.
            if (auto recorded = recordApplied(step.Id); !recorded) return recorded;
        }
        if (step.Id == lastId) break;
    }
    return {};
}

// The row is erased last, so a step whose Revert fails still counts as applied. A step without a
// Revert function fails before anything is changed.
db::Result<void> MigrationRunner::revert(const MigrationStep& step) {
    if (!step.Revert) return runnerError(kNoRollback);
    if (auto r = step.Revert(db_); !r) return r;
    return eraseRecord(step.Id);
}

// "Last" means last in registration order, not latest in time. With steps a, b, c and rows for a
// and b, c is passed over and b is reverted; a stays. The tracking table is not created here, so
// hasRun reports an error if it is absent.
db::Result<void> MigrationRunner::RevertLast() {
    if (steps_.empty()) return runnerError(kNoMigrationDefined);
    for (auto it = steps_.rbegin(); it != steps_.rend(); ++it) {
        auto ran = hasRun(*it);
        if (!ran) return std::unexpected(std::move(ran.error()));
        if (*ran) return revert(*it);
    }
    return runnerError(kNoLastRun);
}

// Reverts what was registered after the target, newest first; the target itself stays applied.
// With a, b, c all recorded, a target of a reverts c and then b.
db::Result<void> MigrationRunner::RevertTo(std::string_view targetId) {
    if (steps_.empty()) return runnerError(kNoMigrationDefined);
    bool known = false;
    for (const auto& step : steps_) known = known || step.Id == targetId;
    // Checked before the loop, which would otherwise never meet its stop and would revert every
    // recorded step.
    if (!known) return runnerError(kUnknownTarget);
    for (auto it = steps_.rbegin(); it != steps_.rend(); ++it) {
        if (it->Id == targetId) break;
        auto ran = hasRun(*it);
        if (!ran) return std::unexpected(std::move(ran.error()));
        if (*ran) {
            // A failure stops the walk, so older steps stay applied; those already reverted have
            // lost their rows, and a second call skips them.
            if (auto r = revert(*it); !r) return r;
        }
    }
    return {};
}

}  // namespace migrate
