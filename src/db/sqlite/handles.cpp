#include "db/sqlite/handles.hpp"

#include <sqlite3.h>

namespace db::sqlite {

// sqlite3_close_v2: with cached statements still open, sqlite3_close would fail with SQLITE_BUSY.
void CloseDatabase::operator()(sqlite3* db) const { sqlite3_close_v2(db); }
void Finalize::operator()(sqlite3_stmt* st) const { sqlite3_finalize(st); }

}  // namespace db::sqlite
