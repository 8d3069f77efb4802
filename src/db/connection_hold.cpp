#include "db/connection_hold.hpp"

#include <string>

#include "db/messages.hpp"

namespace db {

Error ConnectionHold::lose(Error how) {
    if (held_ && !loss_) loss_ = how;
    return how;
}

Error ConnectionHold::loseClosed() {
    return lose(makeError(std::string(messages::kConnectionClosed), ErrorKind::ConnectionLost));
}

std::optional<Error> ConnectionHold::refusal() const {
    if (!loss_) return std::nullopt;
    // Whatever ended the connection, the statement refused now meets a connection that is gone.
    Error refused = wrap(*loss_, std::string(messages::kLostEarlier));
    refused.kind = ErrorKind::ConnectionLost;
    return refused;
}

}  // namespace db
