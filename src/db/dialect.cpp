/*
 * Gives the shared answers of Dialect, which a database's own dialect may override. The schema
 * changes fill a template's "?" marks from slots in order and go through Database::run, so they
 * are traced but open no transaction of their own.
 */
#include "db/dialect.hpp"

#include "db/database.hpp"
#include "db/foreign_key.hpp"
#include "db/messages.hpp"

namespace db {

Result<void> Dialect::readComment(Database&, const TableSpec&, const ColumnSpec&, Where) const { return {}; }

Error Dialect::columnNotInRecord(std::string_view column) const {
    return makeError(std::string(messages::kFieldNotFound) + std::string(column));
}

Result<void> Dialect::addColumn(Database& db, const TableSpec& table, const ColumnSpec& column, Where where) const {
    return db.run(buildStatement(syntax(), "ALTER TABLE ? ADD ? ?",
                                 {Ident{table.name}, Ident{column.name}, Expr{column.definition}}),
                  where);
}

Result<void> Dialect::addForeignKey(Database& db, const ForeignKeySpec& key, Where where) const {
    // The table must be the first slot, because foreignKeyClause appends its own after it and the
    // clause follows the table's "?".
    std::vector<Slot> slots{Ident{key.table}};
    const std::string clause = foreignKeyClause(key, slots);
    return db.run(buildStatement(syntax(), "ALTER TABLE ? ADD " + clause, slots), where);
}

Result<void> Dialect::createIndex(Database& db, const TableSpec& table, const IndexSpec& index, Where where) const {
    const char* tmpl = index.unique ? "CREATE UNIQUE INDEX ? ON ??" : "CREATE INDEX ? ON ??";
    return db.run(buildStatement(syntax(), tmpl, {Ident{index.name}, Ident{table.name}, IdentList{index.columns}}),
                  where);
}

}  // namespace db
