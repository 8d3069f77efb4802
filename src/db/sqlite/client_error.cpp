#include "db/sqlite/client_error.hpp"

#include <sqlite3.h>

#include <string>

namespace db::sqlite {

Error clientError(sqlite3* db, int rc) {
    const char* text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    return makeError(text ? text : sqlite3_errstr(rc), std::to_string(rc));
}

}  // namespace db::sqlite
