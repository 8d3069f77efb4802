/*
 * Drops a table in the way each database needs when other tables still reference it.
 */
#include "db/drop_table.hpp"

#include <utility>

#include "db/sqlite/rebuild.hpp"

namespace db {
Result<void> dropTable(Database& db, std::string_view table, std::source_location where) {
    const Ident name{std::string(table)};
    switch (db.dialect()) {
    case DialectKind::Postgres: return db.run(buildStatement(db.syntax(), "DROP TABLE IF EXISTS ? CASCADE", {name}), where);
    case DialectKind::Mysql: {
        // The pool holds one connection, so the session settings below stay on the connection of the drop.
        (void)db.run(Statement{"SET FOREIGN_KEY_CHECKS = 0;", {}}, where);
        auto dropped = db.run(buildStatement(db.syntax(), "DROP TABLE IF EXISTS ? CASCADE", {name}), where);
        // Runs before the drop's result is looked at, so a failed drop does not leave the checks
        // off for later statements of this session.
        auto restored = db.run(Statement{"SET FOREIGN_KEY_CHECKS = 1;", {}}, where);
        // The drop's error comes first; a failed restore is reported only when the drop succeeded.
        if (!dropped) return dropped;
        return restored;
    }
    case DialectKind::Sqlite:
        return sqlite::withForeignKeysOff(
            db, [&] { return db.run(buildStatement(db.syntax(), "DROP TABLE IF EXISTS ?", {name}), where); }, where);
    }
    // A new dialect kind needs its own case above, since reaching this point is undefined
    // behaviour.
    std::unreachable();
}

}  // namespace db
