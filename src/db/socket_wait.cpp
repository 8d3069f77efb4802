#include "db/socket_wait.hpp"

#include <poll.h>

#include <cerrno>
#include <climits>

namespace db {
namespace {

/// The poll() time-out: the shorter of `limit` and the time left, rounded up so that a wait that
/// ends on time finds the deadline passed; -1 for neither.
int pollTimeout(const Deadline& deadline, std::optional<std::chrono::milliseconds> limit) {
    long long ms = limit ? limit->count() : -1;
    if (auto left = deadline.remaining()) {
        const long long leftMs = std::chrono::ceil<std::chrono::milliseconds>(*left).count();
        if (ms < 0 || leftMs < ms) ms = leftMs;
    }
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

}  // namespace

SocketWait waitSocket(int fd, short events, const Deadline& deadline, int stopFd,
                      std::optional<std::chrono::milliseconds> limit) {
    pollfd p[2] = {{fd, events, 0}, {stopFd, POLLIN, 0}};
    for (;;) {
        if (deadline.expired()) return {Wait::TimedOut};
        const int timeoutMs = pollTimeout(deadline, limit);
        const int rc = ::poll(p, 2, timeoutMs);
        if (rc < 0 && errno == EINTR) continue;
        // A failed poll or a socket error: the client library finds out by reading or writing.
        if (rc < 0) return {Wait::Ready, static_cast<short>(POLLERR)};
        if (p[0].revents != 0) return {Wait::Ready, p[0].revents};
        if (p[1].revents != 0) return {Wait::Stopped};
        if (rc == 0) return {Wait::TimedOut};
    }
}

}  // namespace db
