#pragma once

#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

/// The keepalive idle time (s) and TCP_USER_TIMEOUT (ms) of each TCP socket of this process that is
/// connected to `port`, one pair a socket.
inline std::vector<std::pair<int, int>> deadPeerOptionsOfSocketsTo(int port) {
    std::vector<std::pair<int, int>> found;
    DIR* fds = opendir("/proc/self/fd");
    if (!fds) return found;
    while (dirent* entry = readdir(fds)) {
        const int fd = std::atoi(entry->d_name);
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        if (fd <= 2 || getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) continue;
        int peerPort = -1;
        if (peer.ss_family == AF_INET) peerPort = ntohs(reinterpret_cast<sockaddr_in&>(peer).sin_port);
        if (peer.ss_family == AF_INET6) peerPort = ntohs(reinterpret_cast<sockaddr_in6&>(peer).sin6_port);
        if (peerPort != port) continue;
        int idle = 0, userTimeout = 0;
        socklen_t size = sizeof idle;
        getsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, &size);
        size = sizeof userTimeout;
        getsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeout, &size);
        found.emplace_back(idle, userTimeout);
    }
    closedir(fds);
    return found;
}

}  // namespace e2e
