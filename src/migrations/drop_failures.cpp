#include "migrations/drop_failures.hpp"

#include "migrations/messages.hpp"

namespace migrations {

void DropFailures::add(std::string object, const db::Result<void>& dropped) {
    if (dropped) return;
    if (loss_) {
        notDropped_.push_back(std::move(object));
    } else if (dropped.error().kind == db::ErrorKind::ConnectionLost) {
        // Whether the drop that met the loss took effect is unknown: it counts as not dropped.
        loss_ = dropped.error();
        notDropped_.push_back(std::move(object));
    } else {
        refused_.push_back(db::wrap(dropped.error(), std::move(object)));
    }
}

db::Result<void> DropFailures::result() const {
    if (refused_.empty() && !loss_) return {};
    std::vector<db::Error> causes = refused_;
    if (loss_) {
        causes.push_back(db::wrap(*loss_, std::string(messages::kConnectionLost)));
        causes.push_back(db::makeError(messages::notDroppedAfterLoss(notDropped_), db::ErrorKind::ConnectionLost));
    }
    db::Error failed = db::wrapEach(std::move(causes), messages::dropsFailed(refused_.size() + notDropped_.size()));
    // A lost connection decides what the run can still do, whatever was refused before it.
    if (loss_) failed.kind = db::ErrorKind::ConnectionLost;
    return std::unexpected(std::move(failed));
}

}  // namespace migrations
