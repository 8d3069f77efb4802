#pragma once

#include "db/dialect.hpp"

namespace db::sqlite {

/// SQLite's answers to what differs between the databases.
const Dialect& dialect();

}  // namespace db::sqlite
