/*
 * Drives scripts/partition.sh through the shell to build a private network, cut addresses off in
 * it and run database servers there, and reads the kernel's TCP table to see what a connection
 * still holds. The process enters its namespace first, since servers and cuts made later land in
 * the namespace it is in at that moment. A server's state lies in one directory under the
 * temporary path, where the script is told to work and the password file is read back. From that
 * password and an address come the connection strings.
 */
#include "partition.hpp"

#include <arpa/inet.h>
#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

namespace e2e {
namespace {

/// Runs scripts/partition.sh with `args`; true when it succeeded.
bool partition(const std::string& args) {
    // The shell splits the line at spaces, so callers join several arguments into one string.
    const std::string command = std::string(PAKSTOW_PARTITION_SCRIPT) + " " + args;
    return std::system(command.c_str()) == 0;
}

}  // namespace

std::string enterPrivateNetwork() {
    // The order matters: unshare needs the privilege checked here, and setup must run after it,
    // because the script's shell inherits the namespace of this process.
    if (geteuid() != 0) return "a private network namespace needs root";
    if (unshare(CLONE_NEWNET) != 0) return "unshare(CLONE_NEWNET) failed";
    if (!partition("setup")) return "scripts/partition.sh setup failed";
    return {};
}

// A failed assertion returns from this helper alone; the calling test goes on unless it checks for
// a fatal failure itself.
void cutOff(const std::string& address) { ASSERT_TRUE(partition("cut " + address)); }
void heal(const std::string& address) { ASSERT_TRUE(partition("heal " + address)); }

NamespacedServer::NamespacedServer(DialectKind kind, std::vector<std::string> addresses)
    : NamespacedServer(kind, kind == DialectKind::Postgres ? "postgres start" : "mariadb start", "", nullptr,
                       addresses) {}

NamespacedServer::NamespacedServer(DialectKind kind, const std::string& command, const std::string& peers,
                                   const NamespacedServer* peerOf, const std::vector<std::string>& addresses)
    : kind_(kind) {
    // Short: the server's socket path under it must fit a socket address.
    static int made = 0;
    // The process id keeps parallel test processes apart, the counter the servers within one
    // process.
    const std::string name = "pakstow-net-" + std::to_string(getpid()) + "-" + std::to_string(++made);
    dir_ = (std::filesystem::temp_directory_path() / name).string();
    // A follower shares the account of its peer, so the password must be in place before the
    // script runs. The peer's directory must still exist then.
    if (peerOf) {
        std::filesystem::create_directory(dir_);
        const auto password = std::filesystem::path(dir_) / "password";
        std::filesystem::copy_file(std::filesystem::path(peerOf->dir_) / "password", password);
        std::filesystem::permissions(password, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    }
    std::string args = command + " " + dir_ + (peers.empty() ? "" : " " + peers);
    for (const auto& a : addresses) args += " " + a;
    started_ = partition(args);
    // Read after the script has run; a missing or empty file leaves the password empty, and the
    // server then counts as not started whatever the script returned.
    std::ifstream(dir_ + "/password") >> password_;
    if (password_.empty()) started_ = false;
}

std::unique_ptr<NamespacedServer> NamespacedServer::standbyOf(const NamespacedServer& primary,
                                                              const std::string& primaryAddress,
                                                              std::vector<std::string> addresses) {
    return std::unique_ptr<NamespacedServer>(
        new NamespacedServer(DialectKind::Postgres, "postgres standby", primaryAddress, &primary, addresses));
}

std::unique_ptr<NamespacedServer> NamespacedServer::galeraNode(const NamespacedServer* first,
                                                               const std::vector<std::string>& members,
                                                               std::vector<std::string> addresses) {
    std::string joined;
    for (const auto& m : members) joined += (joined.empty() ? "" : ",") + m;
    return std::unique_ptr<NamespacedServer>(new NamespacedServer(
        DialectKind::Mysql, first ? "galera join" : "galera bootstrap", joined, first, addresses));
}

// Runs for a server that failed to start too, and ignores the result.
NamespacedServer::~NamespacedServer() { partition("stop " + dir_); }

std::string NamespacedServer::dsn(const std::string& address) const {
    return partitionDsn(kind_, address, port(), password_);
}

std::string partitionDsn(DialectKind kind, const std::string& address, int port, const std::string& password) {
    const std::string hostPort = address + ":" + std::to_string(port);
    if (kind == DialectKind::Postgres) {
        return "postgres://pakstow:" + password + "@" + hostPort + "/pakstow_test?sslmode=disable";
    }
    return "pakstow:" + password + "@tcp(" + hostPort + ")/pakstow_test";
}

// Finds the process's socket inodes first, then looks for a table row with both the wanted peer
// and one of those inodes. The first such row is the answer.
std::optional<TcpQueues> tcpQueuesOf(pid_t pid, const std::string& address, int port) {
    const std::string proc = "/proc/" + std::to_string(pid);
    std::set<std::string> sockets;  // the inodes of the process's sockets
    std::error_code ignored;
    for (const auto& fd : std::filesystem::directory_iterator(proc + "/fd", ignored)) {
        const std::string target = std::filesystem::read_symlink(fd.path(), ignored).string();
        // "socket:[12345]" has 14 characters: skipping the 8 of the prefix and taking 14 - 9 = 5
        // leaves "12345".
        if (target.starts_with("socket:[")) sockets.insert(target.substr(8, target.size() - 9));
    }
    // The kernel writes the IPv4 address as the hexadecimal of its 32 bits as they lie in memory.
    in_addr peer{};
    if (inet_pton(AF_INET, address.c_str(), &peer) != 1) return std::nullopt;
    char wanted[16];
    std::snprintf(wanted, sizeof wanted, "%08X:%04X", peer.s_addr, static_cast<unsigned>(port));

    // This table covers the whole network namespace of the process, the servers' own sockets
    // included, hence the check of the inode below.
    std::ifstream table(proc + "/net/tcp");
    std::string line;
    std::getline(table, line);  // the header
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
        if (remote != wanted || !sockets.contains(inode)) continue;
        TcpQueues found;
        // Both halves are hexadecimal: "0000001A:00000000" means 26 bytes unacknowledged and none
        // unread.
        found.unacknowledged = std::stol(queues.substr(0, queues.find(':')), nullptr, 16);
        found.unread = std::stol(queues.substr(queues.find(':') + 1), nullptr, 16);
        found.sending = timer.starts_with("01:") || timer.starts_with("04:");
        return found;
    }
    return std::nullopt;
}

std::string NamespacedServer::dsn(const std::vector<std::string>& addresses, const std::string& query) const {
    std::string hosts;
    for (const auto& a : addresses) hosts += (hosts.empty() ? "" : ",") + a + ":5432";
    return "postgres://pakstow:" + password_ + "@" + hosts + "/pakstow_test?sslmode=disable" +
           (query.empty() ? "" : "&" + query);
}

}  // namespace e2e
