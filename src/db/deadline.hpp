#pragma once

#include <chrono>
#include <optional>

namespace db {

/// The run's cancellable time-out. An empty deadline never expires.
class Deadline {
public:
    using Clock = std::chrono::steady_clock;

    Deadline() = default;
    static Deadline after(std::chrono::nanoseconds span) { return Deadline(Clock::now() + span); }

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

private:
    explicit Deadline(Clock::time_point at) : at_(at) {}
    std::optional<Clock::time_point> at_;
    bool cancelled_ = false;
};

}  // namespace db
