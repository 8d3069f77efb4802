#pragma once

#include "util/error.hpp"

// Errors are the access layer's own vocabulary, so db and the dialects name them plainly (db::Result,
// fail); util's other helpers keep their util:: prefix, so a reader sees where each one lives.
namespace db {
using util::CodeSource;
using util::Error;
using util::ErrorKind;
using util::fail;
using util::makeError;
using util::NativeCode;
using util::Result;
using util::withDetail;
using util::wrap;
using util::wrapEach;
}  // namespace db
