#include "db/sqlite/client_error.hpp"

#include <sqlite3.h>

#include <string>
#include <system_error>

#include "util/text_quote.hpp"

namespace db::sqlite {
namespace {

/// The kind a result code means, by its primary part.
ErrorKind kindOf(int rc) {
    switch (rc & 0xff) {
    case SQLITE_INTERRUPT: return ErrorKind::Stopped;
    case SQLITE_CANTOPEN: return ErrorKind::Unreachable;
    // Reported once the busy wait has given up on the lock.
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return ErrorKind::TimedOut;
    case SQLITE_ERROR:
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_CONSTRAINT:
    case SQLITE_MISMATCH:
    case SQLITE_TOOBIG:
    case SQLITE_RANGE:
    case SQLITE_AUTH: return ErrorKind::DatabaseRefusal;
    default: return ErrorKind::Unclassified;
    }
}

}  // namespace

Error clientError(sqlite3* db, int rc, std::string_view path) {
    const char* text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    Error error = makeError(text ? text : sqlite3_errstr(rc), kindOf(rc), {CodeSource::Sqlite, std::to_string(rc)});
    // "unable to open database file" alone leaves the operator to guess which file, and why.
    if ((rc & 0xff) != SQLITE_CANTOPEN || path.empty()) return error;
    error.context += " " + util::quoteText(path);
    if (const int reason = db ? sqlite3_system_errno(db) : 0; reason != 0) {
        const std::string why = std::error_code(reason, std::generic_category()).message();
        error.causes.push_back(makeError(why, error.kind, {CodeSource::System, std::to_string(reason)}));
    }
    return error;
}

}  // namespace db::sqlite
