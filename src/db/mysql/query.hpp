#pragma once

#include <string_view>

#include "db/error.hpp"
#include "db/mysql/handles.hpp"
#include "db/mysql/nonblocking.hpp"

namespace db::mysql {

/// No result after storing one: a statement without rows, unless a result was due or the read failed
/// (a connection lost while reading leaves no field count behind).
bool storeFailed(st_mysql* m);

/// Sends one statement and stores its rows within the bounds; null for a statement without rows.
[[nodiscard]] Result<ResultPtr> queryWithin(st_mysql* m, std::string_view sql, const Bounds& bounds);

}  // namespace db::mysql
