#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/error.hpp"

namespace db::sqlite {

enum class TxLock { Deferred, Immediate, Exclusive };

/// A parsed SQLite connection string: a file name or "file:" URI with the client's parameters.
struct ConnConfig {
    std::string fileName;  // handed to sqlite3_open_v2 (a "file:" URI whole, query included)
    std::string path;      // the file alone, for messages: never the query, which may hold a password
    bool createsFile = true;  // opening makes the file when it is not there (not with a URI's mode=ro or rw)
    bool fullMutex = true;
    TxLock txLock = TxLock::Deferred;
    std::string vfs;
    std::string loc;  // empty, "auto" or a zone name
    /// Run on every new connection, in this order: busy_timeout first.
    std::vector<std::string> connectStatements;
};

[[nodiscard]] Result<ConnConfig> parseConnString(std::string_view dsn);

/// "BEGIN", "BEGIN IMMEDIATE" or "BEGIN EXCLUSIVE".
std::string_view beginStatement(TxLock lock);

}  // namespace db::sqlite
