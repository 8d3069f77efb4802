/*
 * Changes MySQL tables for the schema reconciler: adds and rewrites columns, repairs their unique
 * indexes and drops tables. Statements are built from templates whose slots fill the question
 * marks in order, and the first error ends an operation, except in dropTable, which goes on to
 * restore its session setting. Checks that protect data or avoid name clashes read the catalog
 * before the statement that depends on them.
 */
#include "db/mysql/schema_ops.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "db/messages.hpp"
#include "db/mysql/capabilities.hpp"
#include "db/mysql/catalog.hpp"
#include "db/mysql/dialect.hpp"
#include "db/mysql/value_check.hpp"
#include "db/value_check.hpp"
#include "util/ascii.hpp"

namespace db::mysql {
namespace {

// Takes the index from the table's spec by the column's index name; a spec without that index is
// an error, and nothing is sent.
Result<void> createOwnIndex(Database& db, const TableSpec& table, const ColumnSpec& column,
                            std::source_location where) {
    const IndexSpec* index = table.index(column.uniqueIndexName);
    if (!index) return fail(std::string(messages::kIndexNotFound) + column.uniqueIndexName);
    return dialect().createIndex(db, table, *index, where);
}

// Succeeds without a statement when the column declares no unique index or the index is already
// there, so it can be called again after a repair.
Result<void> createOwnIndexIfMissing(Database& db, const TableSpec& table, const ColumnSpec& column,
                                     std::source_location where) {
    if (!column.uniqueIndex || indexExists(db, table.name, column.uniqueIndexName, where)) return {};
    return createOwnIndex(db, table, column, where);
}

Result<void> dropConstraint(Database& db, const TableSpec& table, const std::string& name,
                            std::source_location where) {
    const Ident tableName{table.name}, constraint{name};
    if (!capabilitiesOf(db.server().version).dropConstraintUnsupported) {
        return db.run(buildStatement(db.syntax(), "ALTER TABLE ? DROP CONSTRAINT ?", {tableName, constraint}), where);
    }
    // Here the constraint is dropped through the index of the same name; when there is none,
    // nothing is left to drop and that counts as success.
    if (!indexExists(db, table.name, name, where)) return {};
    return db.run(buildStatement(db.syntax(), "ALTER TABLE ? DROP INDEX ?", {tableName, constraint}), where);
}

}  // namespace

Result<void> addColumn(Database& db, const TableSpec& table, const ColumnSpec& column, std::source_location where) {
    std::string tmpl = "ALTER TABLE ? ADD ? ?";
    std::vector<Slot> slots{Ident{table.name}, Ident{column.name}, Expr{column.definition}};
    // The definition is upper-cased for the search, so "bigint auto_increment" matches too. The
    // column name is then pushed a second time, as the fourth slot for the fourth question mark.
    if (column.primaryKey || util::asciiUpper(column.definition).find("AUTO_INCREMENT") != std::string::npos) {
        tmpl += ", ADD PRIMARY KEY (?)";
        slots.push_back(Ident{column.name});
    }
    return db.run(buildStatement(db.syntax(), tmpl, slots), where);
}

Result<void> rewriteColumn(Database& db, const TableSpec& table, const ColumnSpec& column,
                           std::source_location where) {
    // Read again rather than taken from the reconciler: the check compares with what the catalog says now.
    auto existing = readColumns(db, table.name, where);
    if (!existing) return std::unexpected(std::move(existing.error()));
    auto found = std::ranges::find(*existing, column.name, &ColumnInfo::name);
    if (found == existing->end()) return fail(std::string(messages::kFieldNotFound) + column.name);
    const Statement count = changedValuesCount(db.syntax(), table, column, *found);
    // This has to come before the ALTER: a refusal returns here with the column untouched.
    if (auto kept = refuseChangedValues(db, count, table, {&column}, where); !kept) return kept;
    return db.run(buildStatement(db.syntax(), "ALTER TABLE ? MODIFY COLUMN ? ?",
                                 {Ident{table.name}, Ident{column.name}, Expr{column.definition}}),
                  where);
}

Result<void> repairUniqueness(Database& db, const TableSpec& table, const ColumnSpec& column, bool reportedUnique,
                              std::source_location where) {
    // With no uniqueness reported there is nothing to remove, only the declared index to add.
    if (!reportedUnique) return createOwnIndexIfMissing(db, table, column, where);
    const std::string& constraint = column.uniqueConstraintName;
    auto indexes = readIndexes(db, table.name, where);
    if (!indexes) return std::unexpected(std::move(indexes.error()));
    for (const auto& [name, index] : *indexes) {
        // Only an index on exactly this column is a candidate: for email, a unique index on
        // (email) goes on to the next test, while one on (email, tenant) is kept, as it guards
        // something else.
        if (!index.unique || index.columns != std::vector<std::string>{column.name}) continue;
        // The constraint's index is left for dropConstraint below, and the declared index is one
        // to keep.
        if (name == constraint || (column.uniqueIndex && name == column.uniqueIndexName)) continue;
        auto dropped =
            db.run(buildStatement(db.syntax(), "DROP INDEX ? ON ?", {Ident{name}, Ident{table.name}}), where);
        if (!dropped) return dropped;
    }
    if (constraintExists(db, table.name, constraint, where)) {
        if (auto dropped = dropConstraint(db, table, constraint, where); !dropped) return dropped;
        // Creating the column's own index when it is already there would fail on its name.
        if (column.uniqueIndex && !indexes->contains(column.uniqueIndexName)) {
            if (auto created = createOwnIndex(db, table, column, where); !created) return created;
        }
    }
    // Asks the catalog afresh, unlike the list read above, so an index created a moment ago is not
    // created twice.
    return createOwnIndexIfMissing(db, table, column, where);
}

Result<void> dropTable(Database& db, std::string_view table, std::source_location where) {
    // The pool holds one connection, and an action never replaces it, so the session settings below
    // stay on the connection of the drop; once it is lost, the rest fails at once instead of
    // reconnecting for each of the three statements.
    (void)db.run(Statement{"SET FOREIGN_KEY_CHECKS = 0;", {}}, where);
    auto dropped = db.run(buildStatement(db.syntax(), "DROP TABLE IF EXISTS ? CASCADE", {Ident{std::string(table)}}),
                          where);
    auto restored = db.run(Statement{"SET FOREIGN_KEY_CHECKS = 1;", {}}, where);
    // The drop's error takes precedence; a failed restore is returned only when the drop itself
    // succeeded.
    if (!dropped) return dropped;
    return restored;
}

}  // namespace db::mysql
