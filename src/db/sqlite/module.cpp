// The entry the tool looks up when it loads this dialect.
#include "db/module.hpp"
#include "db/sqlite/dialect.hpp"

PAKSTOW_DIALECT_MODULE(db::sqlite::dialect())
