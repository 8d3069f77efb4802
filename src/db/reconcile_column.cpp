/*
 * Brings one existing column in line with its declaration: a rewrite when the two differ, then the
 * repair of its uniqueness, and on PostgreSQL a read of the column's comment at the end.
 * ReconcileUnique gets the info that the caller read before the rewrite. The first error ends the
 * call, so a failed rewrite leaves the uniqueness as it was.
 */
#include "db/reconcile_column.hpp"

#include <utility>

#include "db/catalog_queries.hpp"
#include "db/column_compare.hpp"
#include "db/reconcile_unique.hpp"
#include "db/rewrite_column.hpp"

namespace db {
namespace {

/// PostgreSQL: the column's comment. No column declares one, so the answer changes nothing.
Result<void> readPostgresComment(Database& db, const TableSpec& table, const ColumnSpec& column,
                                 std::source_location where) {
    auto schema = schemaSlot(db, table.name, where);
    if (!schema) return std::unexpected(std::move(schema.error()));
    const Value bare{bareTable(table.name)};
    // The slots follow the question marks in order, which is why the schema and the bare table
    // name each appear twice.
    auto comment = db.queryRow(
        buildStatement(db.syntax(),
                       "SELECT description FROM pg_catalog.pg_description WHERE objsubid = (SELECT ordinal_position "
                       "FROM information_schema.columns WHERE table_schema = ? AND table_name = ? AND column_name = ?) "
                       "AND objoid = (SELECT oid FROM pg_catalog.pg_class WHERE relname = ? AND relnamespace = "
                       "(SELECT oid FROM pg_catalog.pg_namespace WHERE nspname = ?))",
                       {*schema, bare, Value{column.name}, bare, *schema}),
        where);
    if (!comment) return std::unexpected(std::move(comment.error()));
    return {};
}

}  // namespace

Result<void> ReconcileColumn(Database& db, const TableSpec& table, const ColumnSpec& column, const ColumnInfo& info,
                             std::source_location where) {
    const bool postgres = db.dialect() == DialectKind::Postgres;
    // PostgreSQL keys keep their serial type and sequence whatever the catalog reports.
    if (!(postgres && column.primaryKey)) {
        if (columnDiffers(column, info, db.dialect())) {
            if (auto rewritten = RewriteColumn(db, table, column.name, where); !rewritten) return rewritten;
        }
        // Stands outside the comparison, because a column that needs no rewrite can still carry a
        // unique constraint that has to go.
        if (auto unique = ReconcileUnique(db, table, column, info, where); !unique) return unique;
    }
    if (postgres) return readPostgresComment(db, table, column, where);
    return {};
}

}  // namespace db
