#include "db/sqlite/client_error.hpp"

#include <sqlite3.h>

#include <memory>
#include <string>
#include <system_error>

#include "util/text_quote.hpp"

namespace db::sqlite {

Error clientError(sqlite3* db, int rc, std::string_view path) {
    const char* text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    Error error = makeError(text ? text : sqlite3_errstr(rc), std::to_string(rc));
    // "unable to open database file" alone leaves the operator to guess which file, and why.
    if ((rc & 0xff) != SQLITE_CANTOPEN || path.empty()) return error;
    error.context += " " + util::quoteText(path);
    if (const int reason = db ? sqlite3_system_errno(db) : 0; reason != 0) {
        const std::string why = std::error_code(reason, std::generic_category()).message();
        error.cause = std::make_shared<const Error>(makeError(why, std::to_string(reason)));
    }
    return error;
}

}  // namespace db::sqlite
