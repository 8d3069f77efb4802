#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "db/database.hpp"

namespace migrate {

struct MigrationStep {
    std::string Id;
    std::function<db::Result<void>(db::Database&)> Apply;
    std::function<db::Result<void>(db::Database&)> Revert;  // may be empty
};

/// What an empty field of RunnerOptions becomes.
inline constexpr std::string_view kDefaultTrackingTable = "migrations";
inline constexpr std::string_view kDefaultIdColumn = "id";
inline constexpr int kDefaultIdColumnSize = 255;

/// The runner's settings; an empty text or zero size takes the runner default when it is built.
struct RunnerOptions {
    std::string TrackingTable;
    std::string IdColumn;
    int IdColumnSize = 0;
    // No operation reads these two: this runner never wraps a step in a transaction and never looks at
    // IDs that no step carries. They stay so the settings name both choices and their values.
    bool WrapInTransaction = false;
    bool CheckUnknownIds = false;
};

/// Applies and reverts registered migrations in registration order against a tracking table.
/// Keeps no state between operations: the tracking table is read anew each time.
class MigrationRunner {
public:
    MigrationRunner(db::Database& db, RunnerOptions options, std::vector<MigrationStep> steps);

    const RunnerOptions& options() const { return options_; }

    [[nodiscard]] db::Result<void> ApplyPending();
    [[nodiscard]] db::Result<void> RevertLast();
    [[nodiscard]] db::Result<void> RevertTo(std::string_view targetId);

private:
    [[nodiscard]] db::Result<void> ensureTrackingTable();
    [[nodiscard]] db::Result<bool> hasRun(const MigrationStep& step);
    [[nodiscard]] db::Result<void> recordApplied(const std::string& id);
    [[nodiscard]] db::Result<void> eraseRecord(const std::string& id);
    [[nodiscard]] db::Result<void> revert(const MigrationStep& step);

    db::Database& db_;
    RunnerOptions options_;
    std::vector<MigrationStep> steps_;
};

}  // namespace migrate
