/*
 * Spreads a one-time stop request to waiting and running work: it records the reason, makes an
 * eventfd readable and cancels the attached cancellers.
 */
#include "db/stop.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace db {

StopRequest::StopRequest() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

StopRequest::~StopRequest() {
    if (fd_ >= 0) ::close(fd_);
}

void StopRequest::request(std::string reason) {
    std::vector<std::shared_ptr<Canceller>> targets;
    {
        const std::lock_guard lock(mutex_);
        // The first request wins; later ones change neither the reason nor the descriptor.
        if (requested_.load(std::memory_order_relaxed)) return;
        reason_ = std::move(reason);
        requested_.store(true, std::memory_order_release);
        // The copy lets cancel() run without the mutex, so it may call detach(), and keeps each
        // canceller alive until it returns.
        targets = cancellers_;
    }
    // The counter stays above zero, so the descriptor stays readable for every later wait.
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(fd_, &one, sizeof one);
    for (const auto& c : targets) c->cancel();
}

// Before a request the text is empty, yet the kind is Stopped all the same.
Error StopRequest::error() const { return makeError(requested() ? reason_ : std::string(), ErrorKind::Stopped); }

void StopRequest::attach(std::shared_ptr<Canceller> canceller) {
    const std::lock_guard lock(mutex_);
    cancellers_.push_back(std::move(canceller));
}

void StopRequest::detach(const Canceller* canceller) {
    const std::lock_guard lock(mutex_);
    std::erase_if(cancellers_, [&](const auto& c) { return c.get() == canceller; });
}

}  // namespace db
