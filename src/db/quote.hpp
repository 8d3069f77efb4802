#pragma once

#include <string>
#include <string_view>

namespace db {

/// Wraps each "."-separated part of an identifier in `quote`, doubling the quote inside.
std::string quoteIdentifierParts(std::string_view id, char quote);

}  // namespace db
