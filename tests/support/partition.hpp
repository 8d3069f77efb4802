#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "test_databases.hpp"

namespace e2e {

/// Moves this process, and whatever it starts afterwards, into a network namespace of its own with
/// only loopback, set up so that addresses can be cut off (scripts/partition.sh). Empty on success,
/// else why it cannot be done (not root, no unshare). Call it once, before any thread is started.
std::string enterPrivateNetwork();

/// Every packet to and from `address` is dropped, with no reset, until heal().
void cutOff(const std::string& address);
void heal(const std::string& address);

/// What the kernel holds on one TCP connection.
struct TcpQueues {
    long unacknowledged = 0;  // bytes written and not yet acknowledged by the peer, sent or not
    long unread = 0;          // bytes received and not yet read
    bool sending = false;     // the kernel is trying to get written data out (the retransmission or the
                              // probe timer runs): no keepalive probe goes out then
};
/// The queues of the TCP connection that process `pid` holds to `address`:`port`; none when it has none.
std::optional<TcpQueues> tcpQueuesOf(pid_t pid, const std::string& address, int port);

/// The test database at `address`:`port`, reached as the test account with `password`.
std::string partitionDsn(DialectKind kind, const std::string& address, int port, const std::string& password);

/// A PostgreSQL or MariaDB server started inside the private network, listening on each of
/// `addresses` (127.0.0.x) at its usual port, with the test account; stopped and removed at the end.
class NamespacedServer {
public:
    NamespacedServer(DialectKind kind, std::vector<std::string> addresses);
    /// A PostgreSQL hot standby of `primary`, streaming from it through `primaryAddress`.
    static std::unique_ptr<NamespacedServer> standbyOf(const NamespacedServer& primary,
                                                       const std::string& primaryAddress,
                                                       std::vector<std::string> addresses);
    /// A MariaDB Galera node of the cluster whose nodes have `members` (their first addresses), with
    /// the test account of `first`; without `first` it starts the cluster.
    static std::unique_ptr<NamespacedServer> galeraNode(const NamespacedServer* first,
                                                        const std::vector<std::string>& members,
                                                        std::vector<std::string> addresses);
    ~NamespacedServer();
    NamespacedServer(const NamespacedServer&) = delete;
    NamespacedServer& operator=(const NamespacedServer&) = delete;

    bool started() const { return started_; }
    DialectKind kind() const { return kind_; }
    int port() const { return kind_ == DialectKind::Postgres ? 5432 : 3306; }
    /// The test account's password.
    const std::string& password() const { return password_; }
    /// The test database of the server, reached at `address`.
    std::string dsn(const std::string& address) const;
    /// PostgreSQL: the test database on the servers at `addresses`, tried in that order; `query` is
    /// added to the URI's parameters.
    std::string dsn(const std::vector<std::string>& addresses, const std::string& query) const;

private:
    /// Runs scripts/partition.sh `command` (server and action) with `peers` and `addresses`; a server
    /// that follows another (`peerOf`) takes its password first.
    NamespacedServer(DialectKind kind, const std::string& command, const std::string& peers,
                     const NamespacedServer* peerOf, const std::vector<std::string>& addresses);

    DialectKind kind_;
    std::string dir_;
    std::string password_;
    bool started_ = false;
};

}  // namespace e2e
