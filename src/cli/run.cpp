#include "cli/run.hpp"

#include <ostream>

#include "cli/actions.hpp"
#include "cli/exit_status.hpp"
#include "cli/flags.hpp"
#include "cli/messages.hpp"
#include "cli/wait_for_db.hpp"
#include "db/registry.hpp"
#include "migrations/v2.hpp"

namespace cli {
namespace {

constexpr auto kReadinessWindow = std::chrono::seconds(60);

/// Closes the pool on every way out of the run.
struct PoolCloser {
    db::Connection* pool;
    ~PoolCloser() {
        if (pool) pool->close();
    }
};

db::Result<void> dispatch(const MigrationConfig& config, db::Database& db, migrate::MigrationRunner& runner,
                          ConsoleLog& log) {
    const std::string& action = config.Action;
    if (action == "list") return listMigrations(db, log);
    if (action == "migrate") return runMigrate(runner, log);
    if (action == "rollback") return runRollback(runner, log);
    if (action == "rollback-to") {
        if (config.TargetID.empty()) return db::fail(std::string(kTargetRequired));
        return runRollbackTo(runner, config.TargetID, log);
    }
    return db::fail(unknownAction(action));
}

}  // namespace

db::Result<void> RunMigration(const MigrationConfig& config, ConsoleLog& log, db::TraceLog& trace,
                              db::StopRequest* stop) {
    if (config.Driver.empty()) return db::fail(std::string(kDriverRequired));
    if (config.DSN.empty()) return db::fail(std::string(kDsnRequired));
    db::Deadline timeout = db::Deadline::after(config.Timeout);
    struct Cancel {
        db::Deadline& d;
        ~Cancel() { d.cancel(); }
    } cancelOnReturn{timeout};

    // Opening never waits without bound. A time-out that leaves no time hands that bound to the
    // readiness window, so that opening still succeeds and the pings, failing at once, get the window.
    const bool timeLeft = config.Timeout > std::chrono::nanoseconds::zero();
    const db::OpenOptions opening{timeLeft ? timeout : db::Deadline::after(kReadinessWindow), stop,
                                  [&log](std::string_view warning) { log.warn(warning); }};
    auto handle = db::connectToDatabase(config.Driver, config.DSN, trace, opening);
    if (!handle) return std::unexpected(db::wrap(std::move(handle.error()), std::string(kConnectFailed)));
    auto pool = (*handle)->pool();
    if (!pool) return std::unexpected(db::wrap(std::move(pool.error()), std::string(kPoolFailed)));
    PoolCloser closer{*pool};

    if (auto ready = waitForDB(timeout, **pool, kReadinessWindow, log, stop); !ready) {
        return std::unexpected(db::wrap(std::move(ready.error()), std::string(kNotReady)));
    }
    // The action runs on the connection that answered: a run that loses it ends, and never goes on
    // somewhere else (a promoted standby, a new session without the settings of the old).
    (*pool)->holdConnection();
    migrate::RunnerOptions options;
    options.TrackingTable = std::string(kTrackingTable);
    migrate::MigrationRunner runner(**handle, options, migrations::GetMigrations());
    log.info(kTrackingInitialized, {{"table", kTrackingTable}});
    return dispatch(config, **handle, runner, log);
}

int run(std::span<const std::string_view> args, std::ostream& out, std::ostream& err, const EnvLookup& env,
        db::StopRequest* stop) {
    ParseOutcome parsed = parseFlags(args, env, err);
    if (!parsed.config) return parsed.exitStatus;
    const MigrationConfig& config = *parsed.config;
    setupLogging(config.LogLevel);
    ConsoleLog log(out, err, {}, env);
    log.info(kStarting, {{"action", config.Action}, {"driver", config.Driver}});
    db::TraceLog trace(out);
    if (auto result = RunMigration(config, log, trace, stop); !result) {
        const std::string text = result.error().text();
        log.fatal(kFailed, {{"error", text}});
        return kExitFatal;
    }
    log.info(kCompleted);
    return kExitOk;
}

}  // namespace cli
