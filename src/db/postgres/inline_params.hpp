#pragma once

#include <span>
#include <string>
#include <string_view>

#include "db/error.hpp"

namespace db::postgres {

/// Writes every placeholder $1, $2... of `sql` as the SQL text `literals[n - 1]`, for servers
/// reached without the extended query protocol. Quoted texts and names, comments and
/// dollar-quoted bodies stay as they are, and so does a "$" inside a name (a$1). A placeholder
/// beyond the literals fails with "there is no parameter $n".
[[nodiscard]] Result<std::string> inlineParams(std::string_view sql, std::span<const std::string> literals);

}  // namespace db::postgres
