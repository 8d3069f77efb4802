#pragma once

#include <chrono>
#include <optional>

#include "db/deadline.hpp"

namespace db {

enum class Wait { Ready, TimedOut, Stopped };

struct SocketWait {
    Wait outcome;
    short revents = 0;  // what poll() reported for the socket when it is Ready
};

/// Waits until `fd` has one of `events` (poll() flags), the deadline or `limit` passes (a client
/// library's own time-out; the caller tells the two apart by the deadline), or `stopFd` becomes
/// readable (-1: no stop). A ready socket wins over a stop: an answer that came is read, so a
/// statement the server finished is reported as finished, and the stop is seen at the next wait.
SocketWait waitSocket(int fd, short events, const Deadline& deadline, int stopFd,
                      std::optional<std::chrono::milliseconds> limit = std::nullopt);

}  // namespace db
