#include "db/sqlite/client_error.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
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

/// What stopped the open of `path`, given the system's reason SQLite kept. Refused a read-write
/// open, SQLite tries once more read-only and keeps that attempt's reason, which for a file not there
/// yet is "No such file or directory" whatever refused the first. So when the open was to create
/// the file, the file is not there and its folder is, the folder's refusal to take a new file (a
/// folder the user cannot write, a read-only mount) is the reason.
int openFailureReason(int kept, std::string_view path, bool creating) {
    if (kept != ENOENT || !creating || path.empty()) return kept;
    const std::string file(path);
    struct stat st{};
    if (stat(file.c_str(), &st) == 0 || errno != ENOENT) return kept;
    const std::filesystem::path parent = std::filesystem::path(file).parent_path();
    const char* folder = parent.empty() ? "." : parent.c_str();
    if (stat(folder, &st) != 0 || !S_ISDIR(st.st_mode)) return kept;
    if (faccessat(AT_FDCWD, folder, W_OK | X_OK, AT_EACCESS) == 0) return kept;
    return errno;
}

}  // namespace

Error clientError(sqlite3* db, int rc, std::string_view path, bool creating) {
    const char* text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    Error error = makeError(text ? text : sqlite3_errstr(rc), kindOf(rc), {CodeSource::Sqlite, std::to_string(rc)});
    // "unable to open database file" alone leaves the operator to guess which file, and why.
    if ((rc & 0xff) != SQLITE_CANTOPEN || path.empty()) return error;
    error.context += ' ';
    error.context += util::quoteText(path);
    if (const int reason = openFailureReason(db ? sqlite3_system_errno(db) : 0, path, creating); reason != 0) {
        const std::string why = std::error_code(reason, std::generic_category()).message();
        error.causes.push_back(makeError(why, error.kind, {CodeSource::System, std::to_string(reason)}));
    }
    return error;
}

}  // namespace db::sqlite
