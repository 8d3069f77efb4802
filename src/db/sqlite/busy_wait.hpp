#pragma once

#include <chrono>

#include "db/deadline.hpp"
#include "db/stop.hpp"

struct sqlite3;

namespace db::sqlite {

/// Waits on a locked database for as long as busy_timeout asks, like SQLite's own busy handler,
/// but gives up at once when a stop comes, and when the deadline of the opening passes.
class BusyWait {
public:
    explicit BusyWait(const StopRequest* stop) : stop_(stop) {}
    BusyWait(const BusyWait&) = delete;
    BusyWait& operator=(const BusyWait&) = delete;

    /// Takes over from the handler that "PRAGMA busy_timeout" set on `db`, with its time-out.
    void install(sqlite3* db, std::chrono::milliseconds timeout);
    /// The deadline of the opening while it runs; null afterwards.
    void limit(const Deadline* deadline) { deadline_ = deadline; }

private:
    static int onBusy(void* self, int attempt);
    bool keepWaiting(int attempt);

    const StopRequest* stop_;
    std::chrono::milliseconds timeout_{0};
    const Deadline* deadline_ = nullptr;
    std::chrono::steady_clock::time_point since_;
};

}  // namespace db::sqlite
