/*
 * Each function logs what it is about to do, makes a single call into the migration code, and then
 * either hands that call's error back wrapped in a text for the action or logs the outcome and
 * returns success. No failure line is logged here; the caller gets the error and decides.
 */
#include "cli/actions.hpp"

#include "cli/messages.hpp"
#include "migrate/listing.hpp"

namespace cli {

db::Result<void> runMigrate(migrate::MigrationRunner& runner, ConsoleLog& log) {
    log.info(kRunningMigrations);
    if (auto r = runner.ApplyPending(); !r) {
        return std::unexpected(db::wrap(std::move(r.error()), std::string(kMigrateFailed)));
    }
    log.info(kMigrationsApplied);
    return {};
}

// The opening line is a warning and the completion line is info, so at level warn only the first
// is shown.
db::Result<void> runRollback(migrate::MigrationRunner& runner, ConsoleLog& log) {
    log.warn(kRollingBackLast);
    if (auto r = runner.RevertLast(); !r) {
        return std::unexpected(db::wrap(std::move(r.error()), std::string(kRollbackFailed)));
    }
    log.info(kRollbackCompleted);
    return {};
}

db::Result<void> runRollbackTo(migrate::MigrationRunner& runner, std::string_view targetId, ConsoleLog& log) {
    log.warn(kRollingBackTo, {{"target_id", targetId}});
    if (auto r = runner.RevertTo(targetId); !r) {
        return std::unexpected(db::wrap(std::move(r.error()), rollbackToFailed(targetId)));
    }
    log.info(kRollbackCompleted, {{"target_id", targetId}});
    return {};
}

db::Result<void> listMigrations(db::Database& db, ConsoleLog& log) {
    log.info(kAppliedHeader);
    auto applied = migrate::readAppliedMigrations(db, kTrackingTable);
    if (!applied) return std::unexpected(db::wrap(std::move(applied.error()), std::string(kListFailed)));
    // An empty table is a success, not an error.
    if (applied->empty()) {
        log.info(kNoneApplied);
        return {};
    }
    for (const auto& m : *applied) log.info(kAppliedMark, {{"id", m.ID}});
    // The cast is needed because a field value holds text or std::int64_t, and the unsigned size
    // would narrow.
    log.info(kAppliedTotal, {{"total", static_cast<std::int64_t>(applied->size())}});
    return {};
}

}  // namespace cli
