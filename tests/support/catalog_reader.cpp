/*
 * Describes a test database's schema as lines of text, read from the server's own catalog. Each
 * public function picks a query by dialect, and the query builds the whole line in SQL;
 * firstColumn then collects the lines. SQLite's foreign keys are the exception: their lines are
 * put together in C++, because the constraint name has to be found in the table's definition.
 * Columns keep their table order, while the other lists are sorted.
 */
#include "catalog_reader.hpp"

#include <algorithm>
#include <regex>

namespace e2e {
namespace {

// Sorting here rather than in SQL compares bytes, so the order does not depend on a server's
// collation. A line that SQL computed as NULL shows up as "<null>" instead of being dropped.
std::vector<std::string> firstColumn(TestDatabase& db, const std::string& sql, bool sorted) {
    std::vector<std::string> out;
    for (const auto& row : db.query(sql).values) out.push_back(row.empty() || !row[0] ? "<null>" : *row[0]);
    if (sorted) std::sort(out.begin(), out.end());
    return out;
}

/// SQLite's foreign-key list has no constraint names: they are read from the stored table definition.
std::string sqliteConstraintName(const std::string& definition, const std::string& column) {
    // In `CONSTRAINT "fk_a" FOREIGN KEY ("b_id")` this captures fk_a and b_id. The quotes are
    // optional, names must consist of word characters, and only the first column of a key is
    // captured.
    static const std::regex clause(R"re(CONSTRAINT\s+[`"\[]?(\w+)[`"\]]?\s+FOREIGN KEY\s*\(\s*[`"\[]?(\w+))re",
                                   std::regex::icase);
    for (std::sregex_iterator it(definition.begin(), definition.end(), clause), end; it != end; ++it) {
        if ((*it)[2] == column) return (*it)[1];
    }
    return "<unnamed>";
}

}  // namespace

// `table` is placed between single quotes as it stands, so it must be a name without a quote in
// it.
std::vector<std::string> catalogColumns(TestDatabase& db, const std::string& table) {
    switch (db.kind()) {
    case DialectKind::Postgres:
        // An integer column gives, for example, "n integer NOT NULL DEFAULT 0". Without COALESCE,
        // a column with no default would turn the whole line into NULL. System columns have
        // negative numbers and dropped columns keep their row, hence the two filters.
        return firstColumn(db,
                           "SELECT a.attname || ' ' || format_type(a.atttypid, a.atttypmod) || "
                           "CASE WHEN a.attnotnull THEN ' NOT NULL' ELSE '' END || "
                           "COALESCE(' DEFAULT ' || pg_get_expr(d.adbin, d.adrelid), '') "
                           "FROM pg_attribute a LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
                           "WHERE a.attrelid = '" + table + "'::regclass AND a.attnum > 0 AND NOT a.attisdropped "
                           "ORDER BY a.attnum",
                           false);
    case DialectKind::Mysql:
        // MariaDB declares a json column as longtext with a check of the column's own name.
        return firstColumn(db,
                           "SELECT CONCAT_WS(' ', c.COLUMN_NAME, c.COLUMN_TYPE, "
                           "IF(c.IS_NULLABLE = 'NO', 'NOT NULL', NULL), CONCAT('DEFAULT ', c.COLUMN_DEFAULT), "
                           "NULLIF(c.EXTRA, ''), CONCAT('CHECK ', k.CHECK_CLAUSE)) "
                           "FROM information_schema.COLUMNS c LEFT JOIN information_schema.CHECK_CONSTRAINTS k "
                           "ON k.CONSTRAINT_SCHEMA = c.TABLE_SCHEMA AND k.TABLE_NAME = c.TABLE_NAME "
                           "AND k.LEVEL = 'Column' AND k.CONSTRAINT_NAME = c.COLUMN_NAME "
                           "WHERE c.TABLE_SCHEMA = DATABASE() AND c.TABLE_NAME = '" + table + "' "
                           "ORDER BY c.ORDINAL_POSITION",
                           false);
    case DialectKind::Sqlite:
        // pk is the column's position in the primary key, counted from 1, or 0 outside it; in a
        // composite key each member is therefore marked PRIMARY KEY. An unknown table gives an
        // empty list, not an error.
        return firstColumn(db,
                           "SELECT name || ' ' || type || CASE WHEN \"notnull\" THEN ' NOT NULL' ELSE '' END || "
                           "COALESCE(' DEFAULT ' || dflt_value, '') || CASE WHEN pk THEN ' PRIMARY KEY' ELSE '' END "
                           "FROM pragma_table_info('" + table + "') ORDER BY cid",
                           false);
    }
    return {};
}

// A line reads like "t ix UNIQUE (a,b)", with the columns in index order. Indexes behind primary
// keys are left out in all three dialects; those behind unique constraints stay in.
std::vector<std::string> catalogIndexes(TestDatabase& db) {
    switch (db.kind()) {
    case DialectKind::Postgres:
        // WITH ORDINALITY keeps the position of each key column, which the join alone would lose.
        // An expression has column number 0 and matches no attribute, so an index on only
        // lower(name) ends in "()".
        return firstColumn(
            db,
            "SELECT t.relname || ' ' || i.relname || CASE WHEN x.indisunique THEN ' UNIQUE' ELSE '' END || ' (' || "
            "array_to_string(ARRAY(SELECT a.attname FROM unnest(x.indkey::int2[]) WITH ORDINALITY AS k(attnum, n) "
            "JOIN pg_attribute a ON a.attrelid = x.indrelid AND a.attnum = k.attnum ORDER BY k.n), ',') || ')' "
            "FROM pg_index x JOIN pg_class i ON i.oid = x.indexrelid JOIN pg_class t ON t.oid = x.indrelid "
            "JOIN pg_namespace n ON n.oid = t.relnamespace WHERE n.nspname = current_schema() AND NOT x.indisprimary",
            true);
    case DialectKind::Mysql:
        // STATISTICS has one row per index column; the grouping folds them into one line per
        // index. PRIMARY is the fixed name of the primary key's index.
        return firstColumn(db,
                           "SELECT CONCAT(TABLE_NAME, ' ', INDEX_NAME, IF(NON_UNIQUE = 0, ' UNIQUE', ''), ' (', "
                           "GROUP_CONCAT(COLUMN_NAME ORDER BY SEQ_IN_INDEX SEPARATOR ','), ')') "
                           "FROM information_schema.STATISTICS "
                           "WHERE TABLE_SCHEMA = DATABASE() AND INDEX_NAME <> 'PRIMARY' "
                           "GROUP BY TABLE_NAME, INDEX_NAME, NON_UNIQUE",
                           true);
    case DialectKind::Sqlite:
        // The inner query sorts by seqno before group_concat joins the names. Origin 'pk' marks an
        // index made for a primary key, whereas one made for a UNIQUE constraint appears under its
        // automatic sqlite_autoindex name.
        return firstColumn(db,
                           "SELECT m.tbl_name || ' ' || m.name || CASE WHEN l.\"unique\" THEN ' UNIQUE' ELSE '' END || "
                           "' (' || (SELECT group_concat(name, ',') FROM "
                           "(SELECT name FROM pragma_index_info(m.name) ORDER BY seqno)) || ')' "
                           "FROM sqlite_master m JOIN pragma_index_list(m.tbl_name) l ON l.name = m.name "
                           "WHERE m.type = 'index' AND l.origin <> 'pk'",
                           true);
    }
    return {};
}

// A line reads like "fk_a t(b_id) -> b(id) ON DELETE CASCADE ON UPDATE NO ACTION". It holds a
// single column pair, so the form suits single-column keys.
std::vector<std::string> catalogForeignKeys(TestDatabase& db) {
    switch (db.kind()) {
    case DialectKind::Postgres:
        // The views are joined by constraint name within the schema, so the lines are exact only
        // while no two tables share a foreign-key name.
        return firstColumn(
            db,
            "SELECT r.constraint_name || ' ' || k.table_name || '(' || k.column_name || ') -> ' || u.table_name || "
            "'(' || u.column_name || ') ON DELETE ' || r.delete_rule || ' ON UPDATE ' || r.update_rule "
            "FROM information_schema.referential_constraints r JOIN information_schema.key_column_usage k "
            "ON k.constraint_schema = r.constraint_schema AND k.constraint_name = r.constraint_name "
            "JOIN information_schema.constraint_column_usage u "
            "ON u.constraint_schema = r.constraint_schema AND u.constraint_name = r.constraint_name "
            "WHERE r.constraint_schema = current_schema()",
            true);
    case DialectKind::Mysql:
        // KEY_COLUMN_USAGE holds the referenced column in the same row, so no third view is needed
        // here.
        return firstColumn(db,
                           "SELECT CONCAT(r.CONSTRAINT_NAME, ' ', r.TABLE_NAME, '(', k.COLUMN_NAME, ') -> ', "
                           "r.REFERENCED_TABLE_NAME, '(', k.REFERENCED_COLUMN_NAME, ') ON DELETE ', r.DELETE_RULE, "
                           "' ON UPDATE ', r.UPDATE_RULE) FROM information_schema.REFERENTIAL_CONSTRAINTS r "
                           "JOIN information_schema.KEY_COLUMN_USAGE k ON k.CONSTRAINT_SCHEMA = r.CONSTRAINT_SCHEMA "
                           "AND k.CONSTRAINT_NAME = r.CONSTRAINT_NAME AND k.TABLE_NAME = r.TABLE_NAME "
                           "WHERE r.CONSTRAINT_SCHEMA = DATABASE()",
                           true);
    case DialectKind::Sqlite: {
        std::vector<std::string> out;
        // Each foreign-key row carries the full definition of its table, from which the name is
        // then read. The quoted names are SQL keywords.
        const db::Rows rows = db.query(
            "SELECT m.sql, m.name, f.\"from\", f.\"table\", f.\"to\", f.on_delete, f.on_update "
            "FROM sqlite_master m JOIN pragma_foreign_key_list(m.name) f WHERE m.type = 'table'");
        for (const auto& row : rows.values) {
            // "to" is NULL when the key names only the parent table and so means its primary key;
            // it is then written as "<null>".
            auto at = [&](std::size_t i) { return row[i] ? *row[i] : std::string("<null>"); };
            out.push_back(sqliteConstraintName(at(0), at(2)) + " " + at(1) + "(" + at(2) + ") -> " + at(3) + "(" +
                          at(4) + ") ON DELETE " + at(5) + " ON UPDATE " + at(6));
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    }
    return {};
}

// Views are listed beside tables without a mark to tell them apart.
std::vector<std::string> catalogObjects(TestDatabase& db) {
    switch (db.kind()) {
    case DialectKind::Postgres:
        // The "()" separates routines from tables of the same name. UNION ALL keeps duplicates, so
        // an overloaded routine appears once per overload.
        return firstColumn(db,
                           "SELECT table_name FROM information_schema.tables WHERE table_schema = current_schema() "
                           "UNION ALL SELECT routine_name || '()' FROM information_schema.routines "
                           "WHERE routine_schema = current_schema()",
                           true);
    case DialectKind::Mysql:
        return firstColumn(db, "SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE()", true);
    case DialectKind::Sqlite:
        // The pattern hides internal tables such as sqlite_sequence, and with them any table whose
        // own name starts with "sqlite".
        return firstColumn(db,
                           "SELECT name FROM sqlite_master WHERE type IN ('table', 'view') AND name NOT LIKE 'sqlite%'",
                           true);
    }
    return {};
}

}  // namespace e2e
