/*
 * Turns on keepalive probes and an unacknowledged-data limit for IPv4 and IPv6 sockets, ignoring
 * failures.
 */
#include "db/dead_peer.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace db::dead_peer {

void applyTo(int fd) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return;
    if (address.ss_family != AF_INET && address.ss_family != AF_INET6) return;
    // setsockopt expects an int here. Idle time and interval are in seconds, but TCP_USER_TIMEOUT
    // is in milliseconds: 10 + 5 x 3 seconds is passed as 25000.
    auto set = [fd](int level, int option, long long value) {
        const int v = static_cast<int>(value);
        setsockopt(fd, level, option, &v, sizeof v);
    };
    set(SOL_SOCKET, SO_KEEPALIVE, 1);
    set(IPPROTO_TCP, TCP_KEEPIDLE, kKeepaliveIdle.count());
    set(IPPROTO_TCP, TCP_KEEPINTVL, kKeepaliveInterval.count());
    set(IPPROTO_TCP, TCP_KEEPCNT, kKeepaliveCount);
    set(IPPROTO_TCP, TCP_USER_TIMEOUT, kUserTimeout.count());
}

}  // namespace db::dead_peer
