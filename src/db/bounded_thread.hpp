#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace db {

/// A thread that runs one job expected to end within a bound, owned by whoever started it: finish()
/// (and the destructor) joins it, waiting at most until the bound has passed since the start.
class BoundedThread {
public:
    using Clock = std::chrono::steady_clock;

    BoundedThread() = default;
    /// Starts `job` now. Whatever the job uses it must own, in case it outlives its bound.
    BoundedThread(Clock::duration bound, std::function<void()> job);
    ~BoundedThread() { finish(); }
    BoundedThread(BoundedThread&&) noexcept = default;
    /// Finishes the thread held so far first.
    BoundedThread& operator=(BoundedThread&& other) noexcept;
    BoundedThread(const BoundedThread&) = delete;
    BoundedThread& operator=(const BoundedThread&) = delete;

    /// True while a started job has not ended.
    bool running() const;
    /// Waits for the job until its bound, then joins it. A job still running then is let go: it
    /// blocks in a call that cannot be interrupted, and it owns everything it touches.
    void finish();

private:
    Clock::time_point until_{};
    std::future<void> ended_;
    std::thread thread_;
};

}  // namespace db
