#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "db/error.hpp"

namespace db::mysql {

/// Writes a text as a complete SQL string literal, quotes included, for the connection at hand.
using QuoteLiteral = std::function<std::string(std::string_view)>;

/// "SET name=value" for a system variable of a connection string, built so that neither part can change
/// what the statement does. The name is a plain name, optionally after "@@", "@@session." or "@@local.";
/// any other name is refused. The value is written as it is when it is a number, a single word, or a
/// single-quoted SQL string that is well formed whatever the server's escaping mode (quotes doubled, no
/// backslash); such a quoted string that is not well formed is refused; any other value is written
/// through `quote`.
[[nodiscard]] Result<std::string> setVariableStatement(std::string_view name, std::string_view value,
                                                       const QuoteLiteral& quote);

}  // namespace db::mysql
