#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "db/bounded_thread.hpp"
#include "db/mysql/conn_string.hpp"
#include "db/stop.hpp"

struct st_mysql;

namespace db::mysql {

/// Stops the statement a connection runs with KILL QUERY, sent over a connection of its own to the
/// server the running connection reached, naming the connection id that server gave it.
/// When KILL QUERY cannot be sent, or the statement has not ended when the cancel's time is up,
/// the running connection's socket is shut down, so that the run stops waiting on a server it
/// cannot reach.
class MysqlCanceller final : public Canceller {
public:
    /// The side connection logs in as `config` says, without its system variables.
    explicit MysqlCanceller(const ConnConfig& config);
    /// Notes where the connection `m` went, just after it opened; null when it is gone. A cancel
    /// still at work on the previous connection is waited for first, within the cancel's time.
    void target(st_mysql* m);
    /// Starts the cancel, unless one is at work already.
    void cancel() override;

    /// How a running connection is found again.
    struct Target {
        ConnConfig side;          // the same server: its address as connected, unless TLS checks the name
        unsigned long id = 0;    // the connection id from that server
        std::string clientPort;  // our end of a TCP connection, as the server lists it; empty for a socket
        int socket = -1;         // of the running connection
    };

private:
    /// What the cancel's thread shares with the connection's: it may outlive the canceller.
    struct Shared {
        std::mutex mutex;
        std::condition_variable retargeted;
        std::optional<Target> target;

        bool stillTargets(const Target& t) const { return target && target->socket == t.socket && target->id == t.id; }
        /// Waits until `deadline`, or until the connection has forgotten `t`.
        void waitWhileTargets(const Target& t, std::chrono::steady_clock::time_point deadline);
        /// Shuts the running connection down, if it is still the one `t` names.
        void shutDown(const Target& t);
    };

    ConnConfig config_;
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    BoundedThread cancelling_;  // guarded by shared_->mutex
};

}  // namespace db::mysql
