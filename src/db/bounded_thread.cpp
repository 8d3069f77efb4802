/*
 * Runs a job on a thread of its own and marks its end through a promise, so that finish() can wait
 * with a time limit, which a plain join lacks.
 */
#include "db/bounded_thread.hpp"

#include <utility>

namespace db {

BoundedThread::BoundedThread(Clock::duration bound, std::function<void()> job) : until_(Clock::now() + bound) {
    std::promise<void> ended;
    // Taken before the promise moves into the thread.
    ended_ = ended.get_future();
    thread_ = std::thread([job = std::move(job), ended = std::move(ended)]() mutable {
        job();
        ended.set_value();
    });
}

BoundedThread& BoundedThread::operator=(BoundedThread&& other) noexcept {
    if (this != &other) {
        // Assigning over a joinable std::thread would terminate the program.
        finish();
        until_ = other.until_;
        ended_ = std::move(other.ended_);
        thread_ = std::move(other.thread_);
    }
    return *this;
}

bool BoundedThread::running() const {
    // Testing joinable() first keeps wait_for off a future without shared state, as in a
    // default-made object.
    return thread_.joinable() && ended_.wait_for(Clock::duration::zero()) != std::future_status::ready;
}

void BoundedThread::finish() {
    if (!thread_.joinable()) return;
    if (ended_.wait_until(until_) == std::future_status::ready) {
        thread_.join();
    } else {
        thread_.detach();  // past its bound: see finish() in the header
    }
}

}  // namespace db
