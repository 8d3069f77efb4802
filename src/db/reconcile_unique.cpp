/*
 * Moves a column's uniqueness from a unique constraint to its declared unique index, in a
 * different way for each dialect. PostgreSQL and SQLite act only on a column reported unique and
 * only remove the constraint with the declared name. MySQL also drops other unique indexes on just
 * that column and creates the declared index if it is missing.
 */
#include "db/reconcile_unique.hpp"

#include <algorithm>
#include <map>
#include <utility>

#include "db/catalog_queries.hpp"
#include "db/catalog_rows.hpp"
#include "db/reconciler.hpp"
#include "db/sqlite/ddl.hpp"
#include "db/sqlite/rebuild.hpp"

namespace db {
namespace {

struct IndexInfo {
    bool unique = false;
    std::vector<std::string> columns;  // in index order
};

/// The table's indexes by name, the primary key left out.
Result<std::map<std::string, IndexInfo>> mysqlIndexes(Database& db, const TableSpec& table,
                                                      std::source_location where) {
    auto schema = schemaSlot(db, table.name, where);
    if (!schema) return std::unexpected(std::move(schema.error()));
    auto rows = db.query(buildStatement(db.syntax(),
                                        "SELECT NON_UNIQUE, INDEX_NAME, COLUMN_NAME FROM information_schema.STATISTICS "
                                        "WHERE TABLE_SCHEMA = ? AND TABLE_NAME = ? ORDER BY INDEX_NAME, SEQ_IN_INDEX",
                                        {*schema, Value{bareTable(table.name)}}),
                         where);
    if (!rows) return std::unexpected(std::move(rows.error()));
    std::map<std::string, IndexInfo> out;
    for (std::size_t r = 0; r < rows->values.size(); ++r) {
        const std::string name = cell(*rows, r, 1).value_or("");
        // Left out so that the drop loop in reconcileMysql can't reach the primary key, even when
        // the key covers just this column.
        if (name == "PRIMARY") continue;
        // The catalog gives one row per indexed column, so an index over (a, b) comes by twice and
        // gathers both names in SEQ_IN_INDEX order.
        IndexInfo& index = out[name];
        // NON_UNIQUE is 0 for a unique index. A missing value counts as 1, so an index of unknown
        // kind is not dropped.
        index.unique = intCell(*rows, r, 0).value_or(1) == 0;
        index.columns.push_back(cell(*rows, r, 2).value_or(""));
    }
    return out;
}

Result<void> dropMysqlConstraint(Database& db, const TableSpec& table, const std::string& name,
                                 std::source_location where) {
    const Ident tableName{table.name}, constraint{name};
    if (!db.server().dropConstraintUnsupported) {
        return db.run(buildStatement(db.syntax(), "ALTER TABLE ? DROP CONSTRAINT ?", {tableName, constraint}), where);
    }
    // Without DROP CONSTRAINT, a unique constraint is removed through the index of the same name.
    // If that index is gone, nothing is left to do.
    if (!indexExists(db, table.name, name, where)) return {};
    return db.run(buildStatement(db.syntax(), "ALTER TABLE ? DROP INDEX ?", {tableName, constraint}), where);
}

// Succeeds without a statement when the column declares no unique index or the index is already
// there. CreateNamedIndex looks the name up in table.indexes, so the index must be listed there as
// well, or the call fails.
Result<void> createOwnIndexIfMissing(Database& db, const TableSpec& table, const ColumnSpec& column,
                                     std::source_location where) {
    if (!column.uniqueIndex || indexExists(db, table.name, column.uniqueIndexName, where)) return {};
    return SchemaReconciler(db).CreateNamedIndex(table, column.uniqueIndexName, where);
}

/// MySQL reports a column unique whenever a unique index starts with it.
Result<void> reconcileMysql(Database& db, const TableSpec& table, const ColumnSpec& column, bool unique,
                            std::source_location where) {
    if (!unique) return createOwnIndexIfMissing(db, table, column, where);
    const std::string& constraint = column.uniqueConstraintName;
    auto indexes = mysqlIndexes(db, table, where);
    if (!indexes) return std::unexpected(std::move(indexes.error()));
    for (const auto& [name, index] : *indexes) {
        // The whole column list is compared. A unique index over (email, tenant) makes MySQL
        // report email as unique, but it guards pairs of values and stays.
        if (!index.unique || index.columns != std::vector<std::string>{column.name}) continue;
        // The constraint's own index is handled by name after the loop, and the declared index is
        // the one to keep.
        if (name == constraint || (column.uniqueIndex && name == column.uniqueIndexName)) continue;
        auto dropped = db.run(buildStatement(db.syntax(), "DROP INDEX ? ON ?", {Ident{name}, Ident{table.name}}),
                            where);
        if (!dropped) return dropped;
    }
    if (constraintExists(db, table.name, constraint, where)) {
        if (auto dropped = dropMysqlConstraint(db, table, constraint, where); !dropped) return dropped;
        // Creating the column's own index when it is already there would fail on its name.
        if (column.uniqueIndex && !indexes->contains(column.uniqueIndexName)) {
            auto created = SchemaReconciler(db).CreateNamedIndex(table, column.uniqueIndexName, where);
            if (!created) return created;
        }
    }
    return createOwnIndexIfMissing(db, table, column, where);
}

Result<void> reconcilePostgres(Database& db, const TableSpec& table, const ColumnSpec& column,
                               std::source_location where) {
    // A column may be unique through a constraint of another name, which is left alone.
    const std::string& constraint = column.uniqueConstraintName;
    if (!constraintExists(db, table.name, constraint, where)) return {};
    return db.run(buildStatement(db.syntax(), "ALTER TABLE ? DROP CONSTRAINT ?", {Ident{table.name}, Ident{constraint}}),
                where);
}

Result<void> reconcileSqlite(Database& db, const TableSpec& table, const ColumnSpec& column,
                             std::source_location where) {
    // SQLite's ALTER TABLE can't drop a UNIQUE constraint, so the table is rebuilt from its
    // definition entries without those that bear the constraint's name.
    return sqlite::RebuildTable(
        db, table.name,
        [&](std::vector<std::string>& entries) -> Result<void> {
            std::erase_if(entries,
                          [&](const std::string& e) { return sqlite::isConstraintNamed(e, column.uniqueConstraintName); });
            return {};
        },
        where);
}

}  // namespace

Result<void> ReconcileUnique(Database& db, const TableSpec& table, const ColumnSpec& column, const ColumnInfo& info,
                             std::source_location where) {
    // Unknown uniqueness is no ground for a change, and a primary key is unique through the key
    // itself. Past this line info.unique holds a value, which the dereferences below need.
    if (!info.unique || column.primaryKey) return {};
    switch (db.dialect()) {
    case DialectKind::Postgres: return *info.unique ? reconcilePostgres(db, table, column, where) : Result<void>{};
    case DialectKind::Mysql: return reconcileMysql(db, table, column, *info.unique, where);
    case DialectKind::Sqlite: return *info.unique ? reconcileSqlite(db, table, column, where) : Result<void>{};
    }
    std::unreachable();
}

}  // namespace db
