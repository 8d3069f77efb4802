#pragma once

#include <chrono>
#include <optional>

namespace db {

/// The run's cancellable time-out. An empty deadline never expires.
class Deadline {
public:
    using Clock = std::chrono::steady_clock;

    Deadline() = default;
    /// Now plus `span`. A span too long to add to the clock means no practical deadline, so the
    /// result never expires; zero and negative spans have expired already.
    static Deadline after(std::chrono::nanoseconds span) {
        const Clock::time_point now = Clock::now();
        if (span <= Clock::duration::zero()) return Deadline(now, span);
        if (span > Clock::time_point::max() - now) return Deadline(std::nullopt, span);
        return Deadline(now + std::chrono::duration_cast<Clock::duration>(span), span);
    }

    bool expired() const { return cancelled_ || (at_ && Clock::now() >= *at_); }
    void cancel() { cancelled_ = true; }
    /// Time left, or nothing when there is no deadline.
    std::optional<std::chrono::nanoseconds> remaining() const {
        if (cancelled_) return std::chrono::nanoseconds{0};
        if (!at_) return std::nullopt;
        auto left = *at_ - Clock::now();
        return left > Clock::duration::zero() ? std::chrono::duration_cast<std::chrono::nanoseconds>(left)
                                              : std::chrono::nanoseconds{0};
    }
    /// The span it was made with, for messages; nothing for an empty deadline.
    std::optional<std::chrono::nanoseconds> span() const { return span_; }

private:
    Deadline(std::optional<Clock::time_point> at, std::chrono::nanoseconds span) : at_(at), span_(span) {}
    std::optional<Clock::time_point> at_;
    std::optional<std::chrono::nanoseconds> span_;
    bool cancelled_ = false;
};

}  // namespace db
