#pragma once

#include <chrono>

/// How every TCP connection of the tool notices a peer that went silent (a cut network, a host
/// that vanished), and what a PostgreSQL server is asked to watch on its side. A healthy server
/// answers the probes from its kernel, however long its statement runs.
namespace db::dead_peer {

/// Silence on an idle connection before the first probe, then a probe this often, this many times.
inline constexpr std::chrono::seconds kKeepaliveIdle{10};
inline constexpr std::chrono::seconds kKeepaliveInterval{5};
inline constexpr int kKeepaliveCount = 3;
/// TCP_USER_TIMEOUT: how long sent data may stay unacknowledged (a send, a connect) and, once set,
/// the end of the probes too, in place of their count; so it is idle + interval x count. Two such
/// waits in a row (a statement lost, then the connect that replaces its connection) fit in a minute.
inline constexpr std::chrono::milliseconds kUserTimeout = kKeepaliveIdle + kKeepaliveInterval * kKeepaliveCount;

/// The server's window is shorter than ours, so its session is gone or going when we report the cut.
inline constexpr std::chrono::seconds kServerKeepaliveIdle{5};
inline constexpr std::chrono::seconds kServerKeepaliveInterval{5};
inline constexpr int kServerKeepaliveCount = 3;
/// How often a server that waits checks that its client is still there.
inline constexpr std::chrono::seconds kServerClientCheck{2};

/// Sets the keepalive times and TCP_USER_TIMEOUT on a TCP socket; other sockets are left as they are.
void applyTo(int fd);

}  // namespace db::dead_peer
