#pragma once

#include "db/syntax.hpp"

namespace db::mysql {

/// MySQL's statement text: backquoted identifiers, "?" placeholders.
const Syntax& syntax();

}  // namespace db::mysql
