/*
 * Answers whether a table, an index or a constraint exists by counting matching rows in the
 * catalog of the connected dialect. Each check picks its query by dialect and hands the statement
 * to countAboveZero, so false can mean absent or that a query failed. PostgreSQL and MySQL look
 * inside one schema, which schemaSlot takes from a qualified table name or else from the
 * connection; SQLite searches sqlite_master with the table name as given. Nothing is kept between
 * calls, so an unqualified name on MySQL runs currentDatabase again.
 */
#include "db/catalog_queries.hpp"

#include <utility>

namespace db {
namespace {

constexpr std::string_view kCurrentSchema = "CURRENT_SCHEMA()";

/// Reads the single count of a single-row query; any failure counts as zero.
bool countAboveZero(Database& db, const Statement& st, std::source_location where) {
    auto rows = db.queryRow(st, where);
    // The tests go from the outside in, as each one makes the next access valid: a failed query,
    // no row, a row without cells, a NULL cell.
    if (!rows || rows->values.empty() || rows->values[0].empty() || !rows->values[0][0]) return false;
    return std::stoll(*rows->values[0][0]) > 0;
}

/// The schema slot of a catalog query: an expression on PostgreSQL, a value on MySQL.
Result<Slot> schemaSlot(Database& db, std::string_view table, std::source_location where) {
    auto dot = table.find('.');
    if (db.dialect() == DialectKind::Postgres) {
        if (dot != std::string_view::npos) return Slot{Value{std::string(table.substr(0, dot))}};
        // An expression, since a value would compare the schema with the text CURRENT_SCHEMA()
        // itself.
        return Slot{Expr{std::string(kCurrentSchema)}};
    }
    if (dot != std::string_view::npos) return Slot{Value{std::string(table.substr(0, dot))}};
    auto name = currentDatabase(db, where);
    if (!name) return std::unexpected(std::move(name.error()));
    return Slot{Value{std::move(*name)}};
}

// Cuts at the first dot: app.users gives users, and a name without a dot stays whole.
std::string bareTable(std::string_view table) {
    auto dot = table.find('.');
    return std::string(dot == std::string_view::npos ? table : table.substr(dot + 1));
}

Value text(std::string_view s) { return Value{std::string(s)}; }

}  // namespace

Result<std::string> currentDatabase(Database& db, std::source_location where) {
    auto current = db.queryRow(Statement{"SELECT DATABASE()", {}}, where);
    if (!current) return std::unexpected(std::move(current.error()));
    std::string name;
    // DATABASE() is NULL when no database is selected; name then stays empty and the pattern below
    // becomes a bare %.
    if (!current->values.empty() && current->values[0][0]) name = *current->values[0][0];
    // The pattern matches by prefix, so for app both app and app_test qualify; the first sort key
    // puts the exact name ahead, and alphabetical order decides among the others.
    auto schema = db.queryRow(
        buildStatement(db.syntax(),
                       "SELECT SCHEMA_NAME from Information_schema.SCHEMATA where SCHEMA_NAME LIKE ? ORDER BY "
                       "SCHEMA_NAME=? DESC,SCHEMA_NAME limit 1",
                       {text(name + "%"), text(name)}),
        where);
    if (!schema) return std::unexpected(std::move(schema.error()));
    if (!schema->values.empty() && schema->values[0][0]) return *schema->values[0][0];
    // No schema matched, so the name from the first query stands.
    return name;
}

bool tableExists(Database& db, std::string_view table, std::source_location where) {
    if (db.dialect() == DialectKind::Sqlite) {
        return countAboveZero(
            db, buildStatement(db.syntax(), "SELECT count(*) FROM sqlite_master WHERE type='table' AND name=?", {text(table)}),
            where);
    }
    auto schema = schemaSlot(db, table, where);
    if (!schema) return false;
    // The slots fill the question marks in order, and the BASE TABLE filter keeps views out.
    return countAboveZero(db,
                          buildStatement(db.syntax(),
                                         "SELECT count(*) FROM information_schema.tables WHERE table_schema = ? AND "
                                         "table_name = ? AND table_type = ?",
                                         {*schema, text(bareTable(table)), text("BASE TABLE")}),
                          where);
}

bool indexExists(Database& db, std::string_view table, std::string_view index, std::source_location where) {
    switch (db.dialect()) {
    case DialectKind::Postgres: {
        auto schema = schemaSlot(db, table, where);
        if (!schema) return false;
        return countAboveZero(db,
                              buildStatement(db.syntax(),
                                             "SELECT count(*) FROM pg_indexes WHERE tablename = ? AND indexname = ? "
                                             "AND schemaname = ?",
                                             {text(bareTable(table)), text(index), *schema}),
                              where);
    }
    case DialectKind::Mysql: {
        auto schema = schemaSlot(db, table, where);
        if (!schema) return false;
        // The statistics view has one row per indexed column, so an index on two columns counts 2;
        // hence the test for above zero, not for one.
        return countAboveZero(db,
                              buildStatement(db.syntax(),
                                             "SELECT count(*) FROM information_schema.statistics WHERE table_schema = "
                                             "? AND table_name = ? AND index_name = ?",
                                             {*schema, text(bareTable(table)), text(index)}),
                              where);
    }
    case DialectKind::Sqlite:
        return countAboveZero(
            db,
            buildStatement(db.syntax(), "SELECT count(*) FROM sqlite_master WHERE type = ? AND tbl_name = ? AND name = ?",
                           {text("index"), text(table), text(index)}),
            where);
    }
    // Each dialect returns above; a new enumerator needs its own case, as reaching this point is
    // undefined behaviour.
    std::unreachable();
}

bool constraintExists(Database& db, std::string_view table, std::string_view name, std::source_location where) {
    switch (db.dialect()) {
    case DialectKind::Postgres:
    case DialectKind::Mysql: {
        auto schema = schemaSlot(db, table, where);
        if (!schema) return false;
        // The two forms filter on different schema columns but take the same three values in the
        // same order.
        const char* tmpl = db.dialect() == DialectKind::Postgres
                               ? "SELECT count(*) FROM INFORMATION_SCHEMA.table_constraints WHERE table_schema = ? AND "
                                 "table_name = ? AND constraint_name = ?"
                               : "SELECT count(*) FROM INFORMATION_SCHEMA.table_constraints WHERE constraint_schema = "
                                 "? AND table_name = ? AND constraint_name = ?";
        return countAboveZero(db, buildStatement(db.syntax(), tmpl, {*schema, text(bareTable(table)), text(name)}),
                              where);
    }
    case DialectKind::Sqlite: {
        const std::string n(name);
        // SQLite has no catalog of constraints, so the stored CREATE TABLE text is searched for
        // the name in several quoting styles. The closing quote or blank belongs to the pattern:
        // it keeps fk_a from matching a constraint named fk_ab.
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
    }
    std::unreachable();
}

}  // namespace db
