#pragma once

#include <memory>
#include <mutex>

#include "db/bounded_thread.hpp"
#include "db/stop.hpp"

struct pg_conn;
struct pg_cancel;

namespace db::postgres {

/// Asks the server to cancel the statement its connection runs, with the cancel key of the
/// connection: the server checks the key, so a request that reaches another server does nothing.
class PostgresCanceller final : public Canceller {
public:
    /// Prepares the request for `conn` before any stop can come; null when the connection is gone.
    /// A request still on its way for the previous connection is waited for first, within its bound,
    /// so that it never outlives the connection it cancels.
    void target(pg_conn* conn);
    /// Sends the request, unless the previous one is still on its way to the same server.
    void cancel() override;

private:
    std::mutex mutex_;
    std::shared_ptr<pg_cancel> request_;
    BoundedThread sending_;
};

}  // namespace db::postgres
