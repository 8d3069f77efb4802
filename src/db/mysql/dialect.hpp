#pragma once

#include "db/dialect.hpp"

namespace db::mysql {

/// MySQL's answers to what differs between the databases.
const Dialect& dialect();

}  // namespace db::mysql
