#pragma once

#include <string>
#include <string_view>

namespace db {

/// The text in double quotes, with backslash escapes for quotes, backslashes, control and other
/// non-printable characters and bytes that are not UTF-8: `a"b` becomes `"a\"b"`.
std::string quoteText(std::string_view text);

}  // namespace db
