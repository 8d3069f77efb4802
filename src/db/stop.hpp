#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "db/error.hpp"

namespace db {

/// Stops, from another thread, what a connection runs on its server. Each dialect's connection
/// makes one and attaches it to the StopRequest it was opened with.
class Canceller {
public:
    virtual ~Canceller() = default;
    /// May be called from any thread at any moment, also while the connection closes. Returns at
    /// once: whatever may take time (a request over the network) runs on a thread of its own, which
    /// the canceller joins, within the cancel's time, before its connection closes.
    virtual void cancel() = 0;
};

/// A request to stop the run, made on another thread than the run's (the signal watcher's). Once
/// it is made, connections refuse new statements, every wait on fd() ends, and the attached
/// cancellers stop the statements in flight.
class StopRequest {
public:
    StopRequest();
    ~StopRequest();
    StopRequest(const StopRequest&) = delete;
    StopRequest& operator=(const StopRequest&) = delete;

    /// Only the first request counts; `reason` is the error of what the stop ends.
    void request(std::string reason);
    bool requested() const { return requested_.load(std::memory_order_acquire); }
    /// Readable from the moment a stop is requested: connections wait on it with their socket.
    int fd() const { return fd_; }
    /// The error of a wait or a statement that the stop ended or refused.
    Error error() const;

    void attach(std::shared_ptr<Canceller> canceller);
    void detach(const Canceller* canceller);

private:
    std::atomic<bool> requested_{false};
    std::string reason_;  // written once, before requested_ is set
    int fd_ = -1;
    std::mutex mutex_;
    std::vector<std::shared_ptr<Canceller>> cancellers_;
};

/// Keeps a connection's canceller attached to the stop request (null: none) while the link lives.
class StopLink {
public:
    StopLink(StopRequest* stop, std::shared_ptr<Canceller> canceller)
        : stop_(stop), canceller_(std::move(canceller)) {
        if (stop_) stop_->attach(canceller_);
    }
    ~StopLink() {
        if (stop_) stop_->detach(canceller_.get());
    }
    StopLink(const StopLink&) = delete;
    StopLink& operator=(const StopLink&) = delete;

private:
    StopRequest* stop_;
    std::shared_ptr<Canceller> canceller_;
};

/// Whether a stop was requested; a null request never is.
inline bool stopRequested(const StopRequest* stop) { return stop && stop->requested(); }
/// A failure met once a stop was requested is the stop's, whatever words the client or the server
/// found for it (a cancelled statement, a lock wait given up): the words stay, the kind is Stopped.
inline Error claimedByStop(const StopRequest* stop, Error e) {
    if (stopRequested(stop)) e.kind = ErrorKind::Stopped;
    return e;
}
/// The descriptor to wait on with a socket; -1, which poll() passes over, without a request.
inline int stopFd(const StopRequest* stop) { return stop ? stop->fd() : -1; }

}  // namespace db
