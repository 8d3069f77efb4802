#include "db/sqlite/busy_wait.hpp"

#include <poll.h>
#include <sqlite3.h>

#include <algorithm>
#include <iterator>

namespace db::sqlite {
namespace {

using std::chrono::milliseconds;

/// The pauses between attempts, as SQLite's own handler takes them; the last one repeats.
constexpr int kPausesMs[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};

}  // namespace

void BusyWait::install(sqlite3* db, milliseconds timeout) {
    timeout_ = timeout;
    sqlite3_busy_handler(db, &BusyWait::onBusy, this);
}

int BusyWait::onBusy(void* self, int attempt) { return static_cast<BusyWait*>(self)->keepWaiting(attempt) ? 1 : 0; }

bool BusyWait::keepWaiting(int attempt) {
    const auto now = std::chrono::steady_clock::now();
    if (attempt == 0) since_ = now;
    if (stopRequested(stop_) || (deadline_ && deadline_->expired())) return false;
    const auto left = timeout_ - std::chrono::duration_cast<milliseconds>(now - since_);
    if (left <= milliseconds{0}) return false;
    const std::size_t step = std::min(static_cast<std::size_t>(attempt), std::size(kPausesMs) - 1);
    auto pause = std::min(milliseconds{kPausesMs[step]}, left);
    if (deadline_) {
        if (auto remaining = deadline_->remaining()) {
            pause = std::min(pause, std::chrono::ceil<milliseconds>(*remaining));
        }
    }
    // Waiting on the stop's descriptor ends the pause as soon as a stop comes.
    pollfd p{stopFd(stop_), POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(pause.count()));
    return !stopRequested(stop_);
}

}  // namespace db::sqlite
