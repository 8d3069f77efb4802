#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <vector>

namespace e2e {

/// A loopback TCP port that accepts connections and never says anything.
class SilentServer {
public:
    SilentServer() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        listen(fd_, 8);
        socklen_t len = sizeof addr;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
    }
    ~SilentServer() {
        for (int fd : accepted_) close(fd);
        for (int fd : waiting_) close(fd);
        close(fd_);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;
    int port() const { return port_; }

    /// Waits for a client to connect and keeps its connection open; false when none came in time.
    bool accept(std::chrono::milliseconds watchdog) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(watchdog.count())) <= 0) return false;
        const int fd = ::accept(fd_, nullptr, nullptr);
        if (fd >= 0) accepted_.push_back(fd);
        return fd >= 0;
    }

    /// Connects until no more connections fit in the queue of those waiting to be accepted: the
    /// SYNs of every later client are then dropped without an answer, as a server too busy to
    /// accept drops them.
    void fillAcceptQueue() {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(port_));
        for (;;) {
            const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
            pollfd p{fd, POLLOUT, 0};
            if (poll(&p, 1, 200) <= 0) {
                close(fd);
                return;
            }
            waiting_.push_back(fd);
        }
    }

private:
    int fd_ = -1;
    int port_ = 0;
    std::vector<int> accepted_;
    std::vector<int> waiting_;  // connections that fill the accept queue
};

}  // namespace e2e
