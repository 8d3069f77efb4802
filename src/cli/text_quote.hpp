#pragma once

// The connection-string parsers quote texts the same way, so the code lives with them.
#include "db/text_quote.hpp"

namespace cli {

using db::quoteText;
using db::replaceInvalidUtf8;

}  // namespace cli
