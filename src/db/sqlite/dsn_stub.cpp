// Temporary minimal parser until the full one lands.
#include "db/sqlite/dsn.hpp"

namespace db::sqlite {

std::string_view beginStatement(TxLock lock) {
    switch (lock) {
    case TxLock::Deferred: return "BEGIN";
    case TxLock::Immediate: return "BEGIN IMMEDIATE";
    case TxLock::Exclusive: return "BEGIN EXCLUSIVE";
    }
    // Reached only by a value outside the enumerators, which then begins like Deferred.
    return "BEGIN";
}

Result<DsnConfig> parseDsn(std::string_view dsn) {
    DsnConfig c;
    std::string s(dsn);
    auto q = s.find('?');
    std::string query = q == std::string::npos ? "" : s.substr(q + 1);
    // A "file:" name keeps its query, which SQLite can read from a URI; a plain path is cut, so
    // "app.db?_fk=1" gives "app.db".
    c.fileName = s.starts_with("file:") ? s : s.substr(0, q);
    // The timeout is in milliseconds: a locked database is waited for up to five seconds.
    c.connectStatements.push_back("PRAGMA busy_timeout = 5000;");
    if (query.find("_fk=1") != std::string::npos) c.connectStatements.push_back("PRAGMA foreign_keys = 1;");
    c.connectStatements.push_back("PRAGMA locking_mode = NORMAL;");
    c.connectStatements.push_back("PRAGMA synchronous = NORMAL;");
    return c;
}

}  // namespace db::sqlite
