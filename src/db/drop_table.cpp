#include "db/drop_table.hpp"

#include <utility>

#include "db/sqlite/rebuild.hpp"

namespace db {
namespace {

Result<void> run(Database& db, const Statement& st, std::source_location where) {
    auto r = db.exec(st, where);
    if (!r) return std::unexpected(std::move(r.error()));
    return {};
}

}  // namespace

Result<void> dropTable(Database& db, std::string_view table, std::source_location where) {
    const Ident name{std::string(table)};
    switch (db.dialect()) {
    case DialectKind::Postgres: return run(db, buildStatement(db.syntax(), "DROP TABLE IF EXISTS ? CASCADE", {name}), where);
    case DialectKind::Mysql: {
        // The pool holds one connection, so the session settings below stay on the connection of the drop.
        (void)run(db, Statement{"SET FOREIGN_KEY_CHECKS = 0;", {}}, where);
        auto dropped = run(db, buildStatement(db.syntax(), "DROP TABLE IF EXISTS ? CASCADE", {name}), where);
        auto restored = run(db, Statement{"SET FOREIGN_KEY_CHECKS = 1;", {}}, where);
        if (!dropped) return dropped;
        return restored;
    }
    case DialectKind::Sqlite:
        return sqlite::withForeignKeysOff(
            db, [&] { return run(db, buildStatement(db.syntax(), "DROP TABLE IF EXISTS ?", {name}), where); }, where);
    }
    std::unreachable();
}

}  // namespace db
