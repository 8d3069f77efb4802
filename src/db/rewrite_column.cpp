/*
 * Changes an existing column to its declared form, by the means each dialect offers. PostgreSQL
 * alters type, nullability and default one by one and only where they differ. MySQL restates the
 * whole column in one statement, and SQLite rebuilds the table with the column's entry replaced. A
 * name that the table's declaration lacks is an error in all three.
 */
#include "db/rewrite_column.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "db/column_compare.hpp"
#include "db/reconciler_messages.hpp"
#include "db/schema_reader.hpp"
#include "db/sqlite/column_ddl.hpp"
#include "db/sqlite/ddl.hpp"
#include "db/sqlite/rebuild.hpp"

namespace db {
namespace {

const ColumnSpec* findColumn(const TableSpec& table, std::string_view name) {
    auto it = std::ranges::find(table.columns, name, &ColumnSpec::name);
    return it == table.columns.end() ? nullptr : &*it;
}

// Tells table constraints from columns in a CREATE TABLE body by the first word of the entry.
bool isTableConstraint(std::string_view entry) {
    return std::ranges::any_of(std::array<std::string_view, 5>{"CONSTRAINT", "PRIMARY", "UNIQUE", "CHECK", "FOREIGN"},
                               [&](std::string_view word) { return sqlite::entryStartsWith(entry, word); });
}

Result<void> rewritePostgres(Database& db, const TableSpec& table, const ColumnSpec& column,
                             std::source_location where) {
    // Read anew rather than taken from the caller, so each part is compared with what the database
    // holds at this point.
    auto existing = ReadColumns(db, table, where);
    if (!existing) return std::unexpected(std::move(existing.error()));
    auto found = std::ranges::find(*existing, column.name, &ColumnInfo::name);
    if (found == existing->end()) return fail(std::string(kFieldNotFound) + column.name);
    const ColumnInfo& info = *found;
    const Ident tableName{table.name}, columnName{column.name};
    const Expr target{column.declaredType};
    const std::string reportedType = info.typeName.value_or("");

    if (!keepsType(DialectKind::Postgres, reportedType, target.sql)) {
        // A boolean takes no cast from the old default, and 0 and 1 reach boolean only through int.
        const bool toBoolean = target.sql == "boolean";
        if (toBoolean && info.defaultValue && !info.defaultValue->empty()) {
            auto dropped = db.run(buildStatement(db.syntax(), "ALTER TABLE ? ALTER COLUMN ? DROP DEFAULT", {tableName, columnName}),
                where);
            if (!dropped) return dropped;
        }
        // PostgreSQL casts int4 to boolean directly but has no such cast for these three types, so
        // they take the detour through int.
        const bool throughInt =
            toBoolean && (reportedType == "int2" || reportedType == "int8" || reportedType == "numeric");
        const char* tmpl = throughInt ? "ALTER TABLE ? ALTER COLUMN ? TYPE ? USING ?::int::?"
                                      : "ALTER TABLE ? ALTER COLUMN ? TYPE ? USING ?::?";
        // The column and the target type are listed twice: once for the change itself and once for
        // the USING expression that converts the stored values.
        auto altered =
            db.run(buildStatement(db.syntax(), tmpl, {tableName, columnName, target, columnName, target}), where);
        if (!altered) return altered;
    }
    // The two flags have opposite senses, so equal values mean a mismatch: nullable true with
    // notNull true needs SET NOT NULL, and false with false needs DROP NOT NULL. An unknown
    // nullability changes nothing. SET NOT NULL fails if a row holds NULL.
    if (info.nullable && *info.nullable == column.notNull) {
        const char* tmpl = column.notNull ? "ALTER TABLE ? ALTER COLUMN ? SET NOT NULL"
                                          : "ALTER TABLE ? ALTER COLUMN ? DROP NOT NULL";
        if (auto r = db.run(buildStatement(db.syntax(), tmpl, {tableName, columnName}), where); !r) return r;
    }
    // The first half catches a reported default that is an empty text while none is declared,
    // which the comparison through value_or would take for equal.
    const bool defaultChanged = (!column.defaultValue && info.defaultValue) ||
                                info.defaultValue.value_or("") != column.defaultValue.value_or("");
    if (defaultChanged) {
        // Comes after the type change, because PostgreSQL checks a new default against the
        // column's current type.
        const Statement st =
            column.defaultValue
                ? buildStatement(db.syntax(), "ALTER TABLE ? ALTER COLUMN ? SET DEFAULT ?",
                                 {tableName, columnName, Expr{*column.defaultValue}})
                : buildStatement(db.syntax(), "ALTER TABLE ? ALTER COLUMN ? DROP DEFAULT", {tableName, columnName});
        if (auto r = db.run(st, where); !r) return r;
    }
    // Statements prepared earlier may rely on the column's old type. This is reached even when no
    // part needed a change.
    db.discardPreparedStatements();
    return {};
}

Result<void> rewriteSqlite(Database& db, const TableSpec& table, const ColumnSpec& column,
                           std::source_location where) {
    // The new entry carries no UNIQUE of the old one: uniqueness comes from the unique indexes.
    const std::string entry = db.syntax().quoteIdentifier(column.name) + " " + column.definition;
    return sqlite::RebuildTable(
        db, table.name,
        [&](std::vector<std::string>& entries) -> Result<void> {
            for (auto& e : entries) {
                // Constraints are passed over before the parse, so that their first word is not
                // taken for a column name.
                if (isTableConstraint(e)) continue;
                if (auto parsed = sqlite::parseColumnEntry(e); parsed && parsed->name == column.name) {
                    // Replaces the entry in place, which keeps the column's position in the table.
                    // If no entry matches, the list goes back unchanged.
                    e = entry;
                    break;
                }
            }
            return {};
        },
        where);
}

}  // namespace

Result<void> RewriteColumn(Database& db, const TableSpec& table, std::string_view column, std::source_location where) {
    const ColumnSpec* declared = findColumn(table, column);
    switch (db.dialect()) {
    case DialectKind::Postgres:
        if (!declared) return fail(std::string(kFieldNotFound) + std::string(column));
        return rewritePostgres(db, table, *declared, where);
    case DialectKind::Mysql:
        if (!declared) return fail(std::string(kFieldNotFound) + std::string(column));
        // MODIFY COLUMN replaces the full definition: an attribute that the text leaves out, such
        // as NOT NULL or a default, is lost. The definition therefore has to be complete.
        return db.run(buildStatement(db.syntax(), "ALTER TABLE ? MODIFY COLUMN ? ?",
                                   {Ident{table.name}, Ident{declared->name}, Expr{declared->definition}}),
                    where);
    case DialectKind::Sqlite:
        if (!declared) return fail(std::string(kAlterFieldNotFound) + std::string(column));
        return rewriteSqlite(db, table, *declared, where);
    }
    std::unreachable();
}

}  // namespace db
