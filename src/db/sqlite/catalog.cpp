/*
 * Answers whether a table, index or constraint exists by counting rows of sqlite_master, and
 * builds a table's column list from two sources. The stored CREATE TABLE text goes through
 * parseStoredColumns for types, defaults and keys, while a one-row SELECT gives the names and
 * their order. The SELECT decides which columns the list holds; the parsed text only fills in
 * their fields.
 */
#include "db/sqlite/catalog.hpp"

#include <algorithm>
#include <utility>

#include "db/catalog_query.hpp"
#include "db/catalog_rows.hpp"
#include "db/sqlite/column_ddl.hpp"

namespace db::sqlite {
namespace {

Value text(std::string_view s) { return Value{std::string(s)}; }

}  // namespace

bool tableExists(Database& db, std::string_view table, std::source_location where) {
    const Statement count =
        buildStatement(db.syntax(), "SELECT count(*) FROM sqlite_master WHERE type='table' AND name=?", {text(table)});
    return countAboveZero(db, count, where);
}

bool indexExists(Database& db, std::string_view table, std::string_view index, std::source_location where) {
    return countAboveZero(
        db,
        buildStatement(db.syntax(), "SELECT count(*) FROM sqlite_master WHERE type = ? AND tbl_name = ? AND name = ?",
                       {text("index"), text(table), text(index)}),
        where);
}

bool constraintExists(Database& db, std::string_view table, std::string_view name, std::source_location where) {
    const std::string n(name);
    // SQLite keeps the CREATE TABLE text as it was written, so there is one pattern for each way
    // the name may be quoted there.
    return countAboveZero(
        db,
        buildStatement(db.syntax(),
                       "SELECT count(*) FROM sqlite_master WHERE type = ? AND tbl_name = ? AND (sql LIKE ? OR sql "
                       "LIKE ? OR sql LIKE ? OR sql LIKE ? OR sql LIKE ?)",
                       {text("table"), text(table), text("%CONSTRAINT \"" + n + "\" %"),
                        text("%CONSTRAINT " + n + " %"), text("%CONSTRAINT `" + n + "`%"),
                        text("%CONSTRAINT [" + n + "]%"), text("%CONSTRAINT \t" + n + "\t%")}),
        where);
}

Result<std::vector<ColumnInfo>> readColumns(Database& db, std::string_view table, std::source_location where) {
    const Value tableValue{std::string("table")};
    // The comparison type = 'table' is 1 for the table and 0 for an index, so descending order
    // puts the table in row 0. Indexes SQLite makes itself for UNIQUE or PRIMARY KEY have a null
    // sql and are left out, since there is no text to check.
    auto stored = db.query(buildStatement(db.syntax(),
                                          "SELECT sql FROM sqlite_master WHERE type IN ? AND tbl_name = ? AND sql IS "
                                          "NOT NULL order by type = ? desc",
                                          {ValueList{{tableValue, Value{std::string("index")}}},
                                           Value{std::string(table)}, tableValue}),
                           where);
    if (!stored) return std::unexpected(std::move(stored.error()));
    // The table's own definition comes first, then those of its indexes.
    std::vector<std::string> indexSqls;
    for (std::size_t r = 1; r < stored->values.size(); ++r) indexSqls.push_back(cell(*stored, r, 0).value_or(""));
    std::vector<ColumnInfo> parsed;
    // Without a stored definition nothing is parsed, and the SELECT below still decides the
    // outcome.
    if (!stored->values.empty()) {
        auto columns = parseStoredColumns(cell(*stored, 0, 0).value_or(""), indexSqls);
        if (!columns) return std::unexpected(std::move(columns.error()));
        parsed = std::move(*columns);
    }
    auto probe = db.query(buildStatement(db.syntax(), "SELECT * FROM ? LIMIT 1", {Ident{std::string(table)}}), where);
    if (!probe) return std::unexpected(std::move(probe.error()));
    std::vector<ColumnInfo> out;
    for (const auto& name : probe->columns) {
        // Names are compared exactly. A column the parser did not recognise is still listed, with
        // its name alone, and a parsed entry that matches no real column is dropped.
        auto it = std::ranges::find(parsed, name, &ColumnInfo::name);
        out.push_back(it != parsed.end() ? *it : ColumnInfo{.name = name});
    }
    return out;
}

}  // namespace db::sqlite
