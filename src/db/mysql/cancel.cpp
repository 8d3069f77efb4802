#include "db/mysql/cancel.hpp"

#include <arpa/inet.h>
#include <mysql.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>

#include "db/mysql/client_settings.hpp"
#include "db/mysql/connect.hpp"
#include "db/mysql/query.hpp"

namespace db::mysql {
namespace {

/// How long the side connection may take, from connecting to the answer to KILL QUERY.
constexpr auto kCancelTime = std::chrono::seconds(5);

/// "host:port" of a socket address ("[v6]:port"), with the port alone as well.
struct Endpoint {
    std::string address;
    std::string port;
};

std::optional<Endpoint> endpoint(const sockaddr_storage& a) {
    char host[INET6_ADDRSTRLEN] = {};
    if (a.ss_family == AF_INET) {
        const auto& in = reinterpret_cast<const sockaddr_in&>(a);
        inet_ntop(AF_INET, &in.sin_addr, host, sizeof host);
        const std::string port = std::to_string(ntohs(in.sin_port));
        return Endpoint{std::string(host) + ":" + port, port};
    }
    if (a.ss_family == AF_INET6) {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(a);
        inet_ntop(AF_INET6, &in6.sin6_addr, host, sizeof host);
        const std::string port = std::to_string(ntohs(in6.sin6_port));
        // Appended piece by piece: g++ 12 at -O3 reports a false -Wrestrict
        // for a string literal prepended to a temporary string.
        std::string address = "[";
        address.append(host).append("]:").append(port);
        return Endpoint{std::move(address), port};
    }
    return std::nullopt;
}

/// Runs one statement within the bounds and counts the rows of its result.
Result<std::uint64_t> rowsOf(MYSQL* m, const std::string& sql, const Bounds& bounds) {
    auto res = queryWithin(m, sql, bounds);
    if (!res) return std::unexpected(std::move(res.error()));
    return *res ? mysql_num_rows(res->get()) : 0;
}

/// True when the server took the KILL QUERY.
bool killQuery(const MysqlCanceller::Target& target, const Deadline& deadline) {
    auto side = connectClient(target.side, deadline, nullptr);
    if (!side) return false;
    const Bounds bounds{deadline, nullptr, target.side.addr};
    const std::string id = std::to_string(target.id);
    if (!target.clientPort.empty()) {
        // A balancer at that address may have taken this connection to another server, where the same
        // id is someone else's: only the server that lists our end of the connection under it is ours.
        auto ours = rowsOf(side->get(),
                           "SELECT ID FROM information_schema.PROCESSLIST WHERE ID = " + id + " AND HOST LIKE '%:" +
                               target.clientPort + "'",
                           bounds);
        if (!ours || *ours == 0) return false;
    }
    return rowsOf(side->get(), "KILL QUERY " + id, bounds).has_value();
}

}  // namespace

MysqlCanceller::MysqlCanceller(const ConnConfig& config) : config_(config) { config_.systemVariables.clear(); }

void MysqlCanceller::target(st_mysql* m) {
    std::optional<Target> found;
    const int fd = m ? static_cast<int>(mysql_get_socket(m)) : -1;
    if (m && config_.net == "unix") found = Target{config_, mysql_thread_id(m), {}, fd};
    if (m && config_.net != "unix") {
        sockaddr_storage peer{}, local{};
        socklen_t peerLength = sizeof peer, localLength = sizeof local;
        const bool known = getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLength) == 0 &&
                           getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) == 0;
        const auto server = known ? endpoint(peer) : std::nullopt;
        const auto client = known ? endpoint(local) : std::nullopt;
        if (server && client) {
            found = Target{config_, mysql_thread_id(m), client->port, fd};
            // A checked certificate names the host, not its address.
            if (!tlsPlan(config_).verify) found->side.addr = server->address;
        }
    }
    BoundedThread previous;
    {
        // Under the lock the socket is still open: the connection forgets its target before it closes.
        const std::lock_guard lock(shared_->mutex);
        shared_->target = std::move(found);
        previous = std::move(cancelling_);
    }
    shared_->retargeted.notify_all();
    previous.finish();  // outside the lock, which the cancel's last step takes
}

void MysqlCanceller::cancel() {
    const std::lock_guard lock(shared_->mutex);
    if (!shared_->target || cancelling_.running()) return;
    cancelling_ = BoundedThread(kCancelTime, [shared = shared_, target = *shared_->target] {
        const auto until = std::chrono::steady_clock::now() + kCancelTime;
        const Deadline deadline = Deadline::after(kCancelTime);
        // A killed statement ends with the server's error, and the connection then forgets its target;
        // one that the server still has not ended when the time is up waits on a connection that no
        // longer carries anything.
        if (killQuery(target, deadline)) shared->waitWhileTargets(target, until);
        shared->shutDown(target);
    });
}

void MysqlCanceller::Shared::waitWhileTargets(const Target& t, std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex);
    retargeted.wait_until(lock, deadline, [&] { return !stillTargets(t); });
}

void MysqlCanceller::Shared::shutDown(const Target& t) {
    const std::lock_guard lock(mutex);
    if (stillTargets(t)) ::shutdown(t.socket, SHUT_RDWR);
}

}  // namespace db::mysql
