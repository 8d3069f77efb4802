#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "db/mysql/conn_string.hpp"
#include "db/stop.hpp"

struct st_mysql;

namespace db::mysql {

/// Stops the statement a connection runs with KILL QUERY, sent over a connection of its own to the
/// server the running connection reached, naming the connection id that server gave it.
/// When KILL QUERY cannot be sent, or the statement has not ended when the cancel's time is up,
/// the running connection's socket is shut down, so that the run stops waiting on a server it
/// cannot reach.
class MysqlCanceller final : public Canceller, public std::enable_shared_from_this<MysqlCanceller> {
public:
    /// The side connection logs in as `config` says, without its system variables.
    explicit MysqlCanceller(const ConnConfig& config);
    /// Notes where the connection `m` went, just after it opened; null when it is gone.
    void target(st_mysql* m);
    void cancel() override;

    /// How a running connection is found again.
    struct Target {
        ConnConfig side;          // the same server: its address as connected, unless TLS checks the name
        unsigned long id = 0;    // the connection id from that server
        std::string clientPort;  // our end of a TCP connection, as the server lists it; empty for a socket
        int socket = -1;         // of the running connection
    };

private:
    /// Shuts the running connection down, if it is still the one `target` names.
    void shutDown(const Target& target);

    ConnConfig config_;
    std::mutex mutex_;
    std::optional<Target> target_;
};

}  // namespace db::mysql
