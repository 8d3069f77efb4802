#include "db/connection_hold.hpp"

#include <string>

#include "db/messages.hpp"

namespace db {

Error ConnectionHold::lose(Error how) {
    if (held_ && !loss_) loss_ = how;
    return how;
}

std::optional<Error> ConnectionHold::refusal() const {
    if (!loss_) return std::nullopt;
    return wrap(*loss_, std::string(messages::kLostEarlier));
}

}  // namespace db
