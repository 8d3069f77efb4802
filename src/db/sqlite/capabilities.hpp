#pragma once

#include <string_view>

namespace db::sqlite {

/// True when `version` ("3.40.1") is at least 3.35.0, from which statements may carry RETURNING.
bool supportsReturning(std::string_view version);

}  // namespace db::sqlite
