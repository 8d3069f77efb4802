/*
 * Setting the handle and interrupting it share one mutex, so target() waits out a running
 * interrupt.
 */
#include "db/sqlite/cancel.hpp"

#include <sqlite3.h>

namespace db::sqlite {

void SqliteCanceller::target(sqlite3* db) {
    const std::lock_guard lock(mutex_);
    db_ = db;
}

void SqliteCanceller::cancel() {
    const std::lock_guard lock(mutex_);
    if (db_) sqlite3_interrupt(db_);
}

}  // namespace db::sqlite
