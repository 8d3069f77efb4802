/*
 * Drives the client library's non-blocking calls to their end. finishCall waits on the socket for
 * what the client asks, passes what happened to `resume`, and repeats with the new status until it
 * is zero. finish wraps that loop and turns a stop or an expired deadline into an error.
 */
#include "db/mysql/nonblocking.hpp"

#include <mysql.h>
#include <poll.h>

#include <utility>

#include "db/dead_peer.hpp"
#include "util/duration.hpp"
#include "db/mysql/messages.hpp"
#include "db/socket_wait.hpp"

namespace db::mysql {
namespace {

// Several bits may be set at once: read and write together give POLLIN | POLLOUT.
// MYSQL_WAIT_TIMEOUT has no poll event; finishCall handles it.
short pollEvents(int status) {
    short events = 0;
    if (status & MYSQL_WAIT_READ) events |= POLLIN;
    if (status & MYSQL_WAIT_WRITE) events |= POLLOUT;
    if (status & MYSQL_WAIT_EXCEPT) events |= POLLPRI;
    return events;
}

int readyStatus(short revents) {
    int ready = 0;
    if (revents & POLLIN) ready |= MYSQL_WAIT_READ;
    if (revents & POLLOUT) ready |= MYSQL_WAIT_WRITE;
    if (revents & POLLPRI) ready |= MYSQL_WAIT_EXCEPT;
    // An error or hang-up: the client finds out by reading or writing.
    if (revents & (POLLERR | POLLHUP | POLLNVAL)) ready |= MYSQL_WAIT_READ | MYSQL_WAIT_WRITE;
    return ready;
}

}  // namespace

// `status` is what the call's start returned; zero means it finished without waiting. Done says
// only that the call ended, and its own result is left to the caller. The other outcomes leave the
// call suspended in `m`.
Waited finishCall(st_mysql* m, int status, const std::function<int(int)>& resume, const Deadline& deadline,
                  int stopFd) {
    int watched = -1;
    while (status != 0) {
        const int fd = static_cast<int>(mysql_get_socket(m));
        // As soon as the socket exists, so that a silent server is noticed during the handshake too;
        // a connect that tries a second address has a new socket.
        if (fd != watched) {
            dead_peer::applyTo(fd);
            watched = fd;
        }
        // Stays empty unless the client asks for a time-out of its own, and is read again each
        // round.
        std::optional<std::chrono::milliseconds> clientTimeout;
        if (status & MYSQL_WAIT_TIMEOUT) clientTimeout = std::chrono::milliseconds(mysql_get_timeout_value_ms(m));
        const SocketWait waited = waitSocket(fd, pollEvents(status), deadline, stopFd, clientTimeout);
        int ready = 0;
        switch (waited.outcome) {
        case Wait::Ready: ready = readyStatus(waited.revents); break;
        case Wait::Stopped: return Waited::Stopped;
        case Wait::TimedOut:
            // Either limit may have ended the wait. Only the deadline gives up; the client's own
            // time-out is reported to it, and it decides how to go on.
            if (deadline.expired()) return Waited::TimedOut;
            ready = MYSQL_WAIT_TIMEOUT;
            break;
        }
        status = resume(ready);
    }
    return Waited::Done;
}

Error timeLimitError(const Bounds& bounds) {
    const auto span = bounds.deadline.span().value_or(std::chrono::nanoseconds{0});
    return makeError(messages::timeLimitReached(bounds.address, util::formatDuration(span)), ErrorKind::TimedOut);
}

Result<void> finish(st_mysql* m, const Bounds& bounds, int status, const std::function<int(int)>& resume) {
    switch (finishCall(m, status, resume, bounds.deadline, stopFd(bounds.stop))) {
    case Waited::Done: return {};
    case Waited::TimedOut: return std::unexpected(timeLimitError(bounds));
    // The dereference relies on Stopped coming only from the descriptor taken from `bounds.stop`.
    case Waited::Stopped: return std::unexpected(bounds.stop->error());
    }
    std::unreachable();
}

}  // namespace db::mysql
