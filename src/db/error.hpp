#pragma once

#include "util/error.hpp"

// The access layer and the dialects use the error values and the text, number and time helpers of
// util by their plain names, as db::Result, db::fail or asciiLower.
namespace db {
using namespace util;
}  // namespace db
