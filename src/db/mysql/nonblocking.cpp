#include "db/mysql/nonblocking.hpp"

#include <mysql.h>
#include <poll.h>

#include <cerrno>
#include <climits>

namespace db::mysql {
namespace {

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

/// The shorter of the client's own time-out and the time left; -1 for neither.
int waitMs(st_mysql* m, int status, const Deadline& deadline) {
    long long ms = status & MYSQL_WAIT_TIMEOUT ? static_cast<long long>(mysql_get_timeout_value_ms(m)) : -1;
    if (auto left = deadline.remaining()) {
        // Rounded up, so that a wait that ends on time finds the deadline passed.
        const long long leftMs = std::chrono::ceil<std::chrono::milliseconds>(*left).count();
        if (ms < 0 || leftMs < ms) ms = leftMs;
    }
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

}  // namespace

Waited finishCall(st_mysql* m, int status, const std::function<int(int)>& resume, const Deadline& deadline,
                  int stopFd) {
    while (status != 0) {
        if (deadline.expired()) return Waited::TimedOut;
        pollfd p[2] = {{static_cast<int>(mysql_get_socket(m)), pollEvents(status), 0}, {stopFd, POLLIN, 0}};
        const int rc = ::poll(p, 2, waitMs(m, status, deadline));
        if (rc < 0 && errno == EINTR) continue;
        if (p[1].revents != 0) return Waited::Stopped;
        int ready = rc > 0 ? readyStatus(p[0].revents) : MYSQL_WAIT_READ | MYSQL_WAIT_WRITE;
        if (rc == 0) {
            if (deadline.expired()) return Waited::TimedOut;
            ready = MYSQL_WAIT_TIMEOUT;  // the client's own time-out
        }
        status = resume(ready);
    }
    return Waited::Done;
}

}  // namespace db::mysql
