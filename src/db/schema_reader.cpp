#include "db/schema_reader.hpp"

#include <utility>

#include "db/mysql/columns.hpp"
#include "db/postgres/columns.hpp"
#include "db/sqlite/columns.hpp"

namespace db {

Result<std::vector<ColumnInfo>> ReadColumns(Database& db, const TableSpec& table, std::source_location where) {
    switch (db.dialect()) {
    case DialectKind::Postgres: return postgres::readColumns(db, table.name, where);
    case DialectKind::Mysql: return mysql::readColumns(db, table.name, where);
    case DialectKind::Sqlite: return sqlite::readColumns(db, table.name, where);
    }
    std::unreachable();
}

}  // namespace db
