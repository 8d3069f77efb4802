// The entry the tool looks up when it loads this dialect.
#include "db/module.hpp"
#include "db/postgres/dialect.hpp"

PAKSTOW_DIALECT_MODULE(db::postgres::dialect())
