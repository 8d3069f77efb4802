/*
 * Carries out table changes on SQLite, mostly as edits handed to RebuildTable, which reads the
 * stored definition, calls the edit on its entries and copies the rows. A column rewrite also
 * passes a check on the old rows that can stop the rebuild before the copy. Dropping a table needs
 * no rebuild, only foreign keys switched off.
 */
#include "db/sqlite/schema_ops.hpp"

#include <algorithm>
#include <array>

#include "db/foreign_key.hpp"
#include "db/sqlite/column_ddl.hpp"
#include "db/sqlite/table_ddl.hpp"
#include "db/sqlite/rebuild.hpp"
#include "db/sqlite/value_check.hpp"
#include "db/value_check.hpp"

namespace db::sqlite {
namespace {

// A word counts only when a space, a "(" or the end follows it, so a column named checksum is not
// taken for a CHECK constraint.
bool isTableConstraint(std::string_view entry) {
    return std::ranges::any_of(std::array<std::string_view, 5>{"CONSTRAINT", "PRIMARY", "UNIQUE", "CHECK", "FOREIGN"},
                               [&](std::string_view word) { return entryStartsWith(entry, word); });
}

}  // namespace

Result<void> addForeignKey(Database& db, const ForeignKeySpec& key, std::source_location where) {
    std::vector<Slot> slots;
    const std::string clause = foreignKeyClause(key, slots);
    return addConstraintByRebuild(db, key.table, key.name, clause, slots, where);
}

Result<void> rewriteColumn(Database& db, const TableSpec& table, const ColumnSpec& column,
                           std::source_location where) {
    // The new entry carries no UNIQUE of the old one: uniqueness comes from the unique indexes.
    const std::string entry = db.syntax().quoteIdentifier(column.name) + " " + column.definition;
    return RebuildTable(
        db, table.name,
        [&](std::vector<std::string>& entries) -> Result<void> {
            for (auto& e : entries) {
                if (isTableConstraint(e)) continue;
                if (auto parsed = parseColumnEntry(e); parsed && parsed->name == column.name) {
                    e = entry;
                    break;
                }
            }
            return {};
        },
        where,
        [&]() -> Result<void> {
            const auto count = changedValuesCount(db.syntax(), table, column);
            // No statement means the new definition can refuse no row, as with a nullable BLOB
            // column.
            if (!count) return {};
            return refuseChangedValues(db, *count, table, {&column}, where);
        });
}

Result<void> repairUniqueness(Database& db, const TableSpec& table, const ColumnSpec& column, bool reportedUnique,
                              std::source_location where) {
    if (!reportedUnique) return {};
    return RebuildTable(
        db, table.name,
        [&](std::vector<std::string>& entries) -> Result<void> {
            std::erase_if(entries,
                          [&](const std::string& e) { return isConstraintNamed(e, column.uniqueConstraintName); });
            return {};
        },
        where);
}

Result<void> dropTable(Database& db, std::string_view table, std::source_location where) {
    // A table name cannot be a bound parameter, so Ident writes it quoted into the text.
    const Statement drop = buildStatement(db.syntax(), "DROP TABLE IF EXISTS ?", {Ident{std::string(table)}});
    // With enforcement on, SQLite deletes the rows before the drop, which could fire ON DELETE
    // actions or fail.
    return withForeignKeysOff(db, [&] { return db.run(drop, where); }, where);
}

}  // namespace db::sqlite
