#pragma once

#include <optional>

#include "db/error.hpp"

namespace db {

/// Keeps an action on the connection it started on. Once held, a connection that is lost is never
/// replaced: what the action did so far happened on one server, and nothing of it goes on elsewhere
/// (on a promoted standby, say, or without the session settings it relied on). The first loss is
/// remembered, and every later statement is refused at once with its words.
class ConnectionHold {
public:
    /// From now on the pool keeps the connection it has.
    void hold() { held_ = true; }
    bool held() const { return held_; }

    /// Records, while held, that the connection was lost, and how (only the first loss counts).
    /// Returns `how` itself: the error of the statement that met the loss.
    Error lose(Error how);
    /// lose() for a held connection found closed before a statement was sent.
    Error loseClosed();
    /// The error of a statement sent after the loss; none before it.
    std::optional<Error> refusal() const;

private:
    bool held_ = false;
    std::optional<Error> loss_;
};

}  // namespace db
