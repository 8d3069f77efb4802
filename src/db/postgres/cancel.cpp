#include "db/postgres/cancel.hpp"

#include <libpq-fe.h>

#include <chrono>

namespace db::postgres {
namespace {

/// How long a request may take: as long as the connection waits for the server to answer a stop
/// (its cancel rounds), after which it closes the connection anyway.
constexpr auto kRequestTime = std::chrono::seconds(5);

}  // namespace

void PostgresCanceller::target(PGconn* conn) {
    std::shared_ptr<PGcancel> request;
    if (PGcancel* made = conn ? PQgetCancel(conn) : nullptr) request.reset(made, PQfreeCancel);
    BoundedThread previous;
    {
        const std::lock_guard lock(mutex_);
        request_ = std::move(request);
        previous = std::move(sending_);
    }
    previous.finish();  // outside the lock, so that cancel() never waits on it
}

void PostgresCanceller::cancel() {
    const std::lock_guard lock(mutex_);
    if (!request_ || sending_.running()) return;
    // PQcancel connects and waits for the server; a server that does not answer would hold the
    // caller, so the request goes on a thread of its own that keeps what it needs.
    sending_ = BoundedThread(kRequestTime, [request = request_] {
        char error[256];
        PQcancel(request.get(), error, sizeof error);
    });
}

}  // namespace db::postgres
