#include "db/postgres/cancel.hpp"

#include <libpq-fe.h>

#include <thread>

namespace db::postgres {

void PostgresCanceller::target(PGconn* conn) {
    std::shared_ptr<PGcancel> request;
    if (PGcancel* made = conn ? PQgetCancel(conn) : nullptr) request.reset(made, PQfreeCancel);
    const std::lock_guard lock(mutex_);
    request_ = std::move(request);
}

void PostgresCanceller::cancel() {
    std::shared_ptr<PGcancel> request;
    {
        const std::lock_guard lock(mutex_);
        request = request_;
    }
    if (!request) return;
    // PQcancel connects and waits for the server; a server that does not answer would hold the
    // caller, so the request goes on a thread of its own that keeps what it needs.
    std::thread([request] {
        char error[256];
        PQcancel(request.get(), error, sizeof error);
    }).detach();
}

}  // namespace db::postgres
