/*
 * Maps a dialect kind to that dialect's shared syntax object, handed out by reference.
 */
#include "db/syntax.hpp"

#include <utility>

namespace db {

const Syntax& syntaxFor(DialectKind kind) {
    switch (kind) {
    case DialectKind::Postgres: return postgres::syntax();
    case DialectKind::Mysql: return mysql::syntax();
    case DialectKind::Sqlite: return sqlite::syntax();
    }
    // Reaching this point is undefined behaviour, so a new DialectKind needs its own case above.
    std::unreachable();
}

}  // namespace db
