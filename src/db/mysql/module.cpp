// The entry the tool looks up when it loads this dialect.
#include "db/module.hpp"
#include "db/mysql/dialect.hpp"

PAKSTOW_DIALECT_MODULE(db::mysql::dialect())
