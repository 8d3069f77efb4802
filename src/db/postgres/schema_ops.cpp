/*
 * Changes existing tables to fit their specifications, one statement at a time through
 * Database::run. rewriteColumn reads the column from the catalog and passes it to alterColumn,
 * which compares it with the wanted one and runs only the ALTER statements that are needed. Errors
 * are returned at once, so the steps after a failed one do not run. Nothing here opens a
 * transaction, so whether earlier steps last is up to the caller.
 */
#include "db/postgres/schema_ops.hpp"

#include <algorithm>
#include <utility>

#include "db/messages.hpp"
#include "db/postgres/catalog.hpp"
#include "db/postgres/column_types.hpp"
#include "db/postgres/value_check.hpp"
#include "db/value_check.hpp"

namespace db::postgres {
namespace {

// The order matters: the stored values are checked first, then the type changes, then nullability,
// and the default comes last, so that it is set on a column that already has its new type.
Result<void> alterColumn(Database& db, const TableSpec& table, const ColumnSpec& column, const ColumnInfo& info,
                         std::source_location where) {
    const Ident tableName{table.name}, columnName{column.name};
    const Expr target{column.declaredType};
    const std::string reportedType = info.typeName.value_or("");
    const bool changesType = !keepsType(typeAliases(), reportedType, target.sql);
    // A boolean takes no cast from the old default, and 0 and 1 reach boolean only through int.
    const bool toBoolean = target.sql == "boolean";
    // PostgreSQL casts int4 to boolean directly but not int2, int8 or numeric, so an int8 column
    // "done" is converted with USING "done"::int::boolean.
    const bool throughInt = toBoolean && (reportedType == "int2" || reportedType == "int8" || reportedType == "numeric");
    // A column whose nullability the catalog did not report counts as unchanged here and in the
    // step below.
    const bool becomesNotNull = info.nullable && *info.nullable && column.notNull;

    // Entered only with at least one reason to check, because changedValuesCount joins its
    // conditions into NOT (...), which would be empty and invalid without one.
    if (changesType || becomesNotNull) {
        const Conversion conversion = !changesType ? Conversion::None
                                      : throughInt ? Conversion::CastThroughInt
                                                   : Conversion::Cast;
        const Statement count = changedValuesCount(db.syntax(), table, column, info, conversion, becomesNotNull);
        // An error here returns before any ALTER has touched the table.
        if (auto kept = refuseChangedValues(db, count, table, {&column}, where); !kept) return kept;
    }
    if (changesType) {
        // ALTER ... TYPE converts the default along with the column and fails when it has no cast,
        // so the default has to go first.
        if (toBoolean && info.defaultValue && !info.defaultValue->empty()) {
            auto dropped = db.run(
                buildStatement(db.syntax(), "ALTER TABLE ? ALTER COLUMN ? DROP DEFAULT", {tableName, columnName}),
                where);
            if (!dropped) return dropped;
        }
        // Both templates take the same five arguments; the longer one only adds the fixed ::int
        // step.
        const char* tmpl = throughInt ? "ALTER TABLE ? ALTER COLUMN ? TYPE ? USING ?::int::?"
                                      : "ALTER TABLE ? ALTER COLUMN ? TYPE ? USING ?::?";
        auto altered =
            db.run(buildStatement(db.syntax(), tmpl, {tableName, columnName, target, columnName, target}), where);
        if (!altered) return altered;
    }
    // Nullable equal to notNull means the two disagree: true and true needs SET NOT NULL, false
    // and false needs DROP NOT NULL.
    if (info.nullable && *info.nullable == column.notNull) {
        const char* tmpl = column.notNull ? "ALTER TABLE ? ALTER COLUMN ? SET NOT NULL"
                                          : "ALTER TABLE ? ALTER COLUMN ? DROP NOT NULL";
        if (auto r = db.run(buildStatement(db.syntax(), tmpl, {tableName, columnName}), where); !r) return r;
    }
    // The first test catches a reported default that is an empty text while none is wanted; the
    // second would see "" on both sides and leave it in place.
    const bool defaultChanged = (!column.defaultValue && info.defaultValue) ||
                                info.defaultValue.value_or("") != column.defaultValue.value_or("");
    if (defaultChanged) {
        const Statement st =
            column.defaultValue
                ? buildStatement(db.syntax(), "ALTER TABLE ? ALTER COLUMN ? SET DEFAULT ?",
                                 {tableName, columnName, Expr{*column.defaultValue}})
                : buildStatement(db.syntax(), "ALTER TABLE ? ALTER COLUMN ? DROP DEFAULT", {tableName, columnName});
        if (auto r = db.run(st, where); !r) return r;
    }
    db.discardPreparedStatements();
    return {};
}

}  // namespace

// The definition follows the column name directly, so it has to begin with the type.
Result<void> addColumn(Database& db, const TableSpec& table, const ColumnSpec& column, std::source_location where) {
    auto added = db.run(buildStatement(db.syntax(), "ALTER TABLE ? ADD ? ?",
                                       {Ident{table.name}, Ident{column.name}, Expr{column.definition}}),
                        where);
    if (!added) return added;
    db.discardPreparedStatements();
    return {};
}

// IF NOT EXISTS goes by name alone: an index of this name over other columns is kept, and the call
// still succeeds.
Result<void> createIndex(Database& db, const TableSpec& table, const IndexSpec& index, std::source_location where) {
    const char* tmpl =
        index.unique ? "CREATE UNIQUE INDEX IF NOT EXISTS ? ON ? ?" : "CREATE INDEX IF NOT EXISTS ? ON ? ?";
    return db.run(buildStatement(db.syntax(), tmpl, {Ident{index.name}, Ident{table.name}, IdentList{index.columns}}),
                  where);
}

Result<void> rewriteColumn(Database& db, const TableSpec& table, const ColumnSpec& column,
                           std::source_location where) {
    // Read again rather than taken from the reconciler: the rewrite starts from what the catalog says now.
    auto existing = readColumns(db, table.name, where);
    if (!existing) return std::unexpected(std::move(existing.error()));
    auto found = std::ranges::find(*existing, column.name, &ColumnInfo::name);
    // The column can be absent from this fresh read even if an earlier one had it.
    if (found == existing->end()) return fail(std::string(messages::kFieldNotFound) + column.name);
    return alterColumn(db, table, column, *found, where);
}

Result<void> repairUniqueness(Database& db, const TableSpec& table, const ColumnSpec& column, bool reportedUnique,
                              std::source_location where) {
    // A column may be unique through a constraint of another name, which is left alone.
    const std::string& constraint = column.uniqueConstraintName;
    // The catalog is asked about the constraint only when the column was reported unique;
    // otherwise there is nothing to drop and the call succeeds.
    if (!reportedUnique || !constraintExists(db, table.name, constraint, where)) return {};
    return db.run(
        buildStatement(db.syntax(), "ALTER TABLE ? DROP CONSTRAINT ?", {Ident{table.name}, Ident{constraint}}), where);
}

// CASCADE also removes what depends on the table, such as views and other tables' foreign key
// constraints on it, but not those tables' rows.
Result<void> dropTable(Database& db, std::string_view table, std::source_location where) {
    return db.run(buildStatement(db.syntax(), "DROP TABLE IF EXISTS ? CASCADE", {Ident{std::string(table)}}), where);
}

}  // namespace db::postgres
