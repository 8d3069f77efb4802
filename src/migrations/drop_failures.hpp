#pragma once

#include <optional>
#include <string>
#include <vector>

#include "db/error.hpp"

namespace migrations {

/// Collects what the drops of a rollback could not do, in the order they were sent, into one error.
class DropFailures {
public:
    /// The outcome of the drop of `object` ("table packages").
    void add(std::string object, const db::Result<void>& dropped);
    /// Nothing when every drop succeeded. Otherwise each refused object with the database's words;
    /// after a lost connection, the loss once and then every object not dropped, since each later
    /// drop was refused for that same loss.
    [[nodiscard]] db::Result<void> result() const;

private:
    std::vector<db::Error> refused_;
    std::optional<db::Error> loss_;
    std::vector<std::string> notDropped_;  // from the drop that met the loss on
};

}  // namespace migrations
