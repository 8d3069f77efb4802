/*
 * Reads a table's columns, and checks for tables, indexes and constraints, through PostgreSQL's
 * information_schema and pg_catalog. readColumns fills a vector from the column query; readKeys
 * and readFormatTypes then complete its entries by name, so they have to run after it is filled. A
 * table name is split into a schema slot and a bare name, and a name without a schema is looked up
 * in the session's current schema. The existence checks give a plain bool, while the reads pass on
 * the error of a failed query.
 */
#include "db/postgres/catalog.hpp"

#include <algorithm>
#include <map>
#include <utility>

#include "db/catalog_query.hpp"
#include "db/catalog_rows.hpp"

namespace db::postgres {
namespace {

constexpr std::string_view kCurrentSchema = "CURRENT_SCHEMA()";

// describedColumn reads this result by position, 0 for the name up to 11 for the identity
// increment, so the select list and those numbers must change together. The type is joined by name
// and schema because a type name is unique only within its schema. The description comes by LEFT
// JOIN, which keeps columns without a comment.
constexpr std::string_view kColumnsQuery =
    "SELECT c.column_name, c.is_nullable = 'YES', c.udt_name, c.character_maximum_length, c.numeric_precision, "
    "c.numeric_precision_radix, c.numeric_scale, c.datetime_precision, 8 * typlen, c.column_default, "
    "pd.description, c.identity_increment FROM information_schema.columns AS c JOIN pg_type AS pgt ON "
    "c.udt_name = pgt.typname AND pgt.typnamespace = (SELECT oid FROM pg_catalog.pg_namespace WHERE nspname = "
    "c.udt_schema) LEFT JOIN pg_catalog.pg_description AS pd ON pd.objsubid = c.ordinal_position AND pd.objoid = "
    "(SELECT oid FROM pg_catalog.pg_class WHERE relname = c.table_name AND relnamespace = (SELECT oid FROM "
    "pg_catalog.pg_namespace WHERE nspname = c.table_schema)) WHERE c.table_catalog = ? AND c.table_schema = ? AND "
    "c.table_name = ? ORDER BY c.ordinal_position";

// Shared by the two queries of readKeys, each putting its own select list in front and its own
// conditions behind. The space at the end separates it from the WHERE that follows.
constexpr std::string_view kConstraintJoin =
    "FROM information_schema.table_constraints AS tc JOIN information_schema.constraint_column_usage AS ccu "
    "USING (constraint_schema, constraint_catalog, table_name, constraint_name) JOIN information_schema.columns "
    "AS c ON c.table_schema = tc.constraint_schema AND c.table_name = tc.table_name AND c.column_name = "
    "ccu.column_name ";

// Grouping by constraint gives one row for each, with the number of its columns as the count.
constexpr std::string_view kUniqueWidthsQuery =
    "WHERE tc.constraint_type = ? AND c.table_catalog = ? AND c.table_schema = ? AND c.table_name = ? "
    "GROUP BY tc.constraint_name";

// The IN takes a list slot, which stands for both constraint types in one placeholder.
constexpr std::string_view kKeyColumnsQuery =
    "WHERE tc.constraint_type IN ? AND c.table_catalog = ? AND c.table_schema = ? AND c.table_name = ?";

// Positive attnum leaves out the system columns, and attisdropped leaves out dropped ones, which
// stay in pg_attribute.
constexpr std::string_view kFormatTypesQuery =
    "SELECT a.attname, format_type(a.atttypid, a.atttypmod) FROM pg_catalog.pg_attribute AS a JOIN "
    "pg_catalog.pg_class AS b ON a.attrelid = b.oid AND b.relnamespace = (SELECT oid FROM pg_catalog.pg_namespace "
    "WHERE nspname = ?) WHERE a.attnum > 0 AND NOT a.attisdropped AND b.relname = ?";

Value text(std::string_view s) { return Value{std::string(s)}; }

/// A default that only draws the next value of the column's own sequence: nextval('<name>seq'::regclass).
bool isSequenceDefault(std::string_view d) {
    constexpr std::string_view open = "nextval('", close = "'::regclass)";
    // The length test matters because the two parts can share a quote: "nextval('::regclass)" has
    // 20 characters and matches both ends, but they need 21 together, and the subtraction below
    // would wrap around.
    if (!d.starts_with(open) || !d.ends_with(close) || d.size() < open.size() + close.size()) return false;
    std::string_view name = d.substr(open.size(), d.size() - open.size() - close.size());
    // A quote inside means more than one literal, as in the sum of two nextval calls, which is an
    // ordinary expression.
    if (name.find('\'') != std::string_view::npos) return false;
    // A name that needs quoting ends in a double quote, as in "Users_id_seq", which would hide the
    // seq ending.
    if (name.ends_with('"')) name.remove_suffix(1);
    return name.size() > 3 && name.ends_with("seq");
}

ColumnInfo describedColumn(const Rows& rows, std::size_t r) {
    ColumnInfo info;
    info.name = cell(rows, r, 0).value_or("");
    info.nullable = boolCell(rows, r, 1);
    info.typeName = cell(rows, r, 2);
    auto storageBits = intCell(rows, r, 8);
    // The type's fixed size in bits comes first: bigint has typlen 8 and gives 64. Types of
    // variable size have a negative typlen, so varchar(20) falls back to its declared length, 20.
    info.length = storageBits && *storageBits > 0 ? storageBits : intCell(rows, r, 3);
    auto datetimePrecision = intCell(rows, r, 7);
    // Date and time types report their fractional digits, so timestamp(3) gives 3; other types
    // fall back to the numeric precision, 10 for numeric(10,2).
    info.precision = datetimePrecision ? datetimePrecision : intCell(rows, r, 4);
    info.scale = intCell(rows, r, 6);
    info.comment = cell(rows, r, 10);
    DefaultReading def = readDefault(cell(rows, r, 9), cell(rows, r, 11));
    info.defaultValue = std::move(def.value);
    if (def.autoIncrement) info.autoIncrement = true;
    // Both start as known and false, not unset; readKeys only ever turns them to true.
    info.primaryKey = false;
    info.unique = false;
    return info;
}

// Returns a pointer into the vector, good only until the vector changes; null when the name is
// missing or matches no column.
ColumnInfo* byName(std::vector<ColumnInfo>& columns, const std::optional<std::string>& name) {
    if (!name) return nullptr;
    auto it = std::ranges::find(columns, *name, &ColumnInfo::name);
    return it == columns.end() ? nullptr : &*it;
}

/// Marks key columns and columns that alone form a unique constraint.
Result<void> readKeys(Database& db, const Slot& catalog, const Slot& schema, const Slot& table,
                      std::vector<ColumnInfo>& columns, std::source_location where) {
    auto widths = db.query(buildStatement(db.syntax(),
                                          "SELECT tc.constraint_name, count(*) " + std::string(kConstraintJoin) +
                                              std::string(kUniqueWidthsQuery),
                                          {text("UNIQUE"), catalog, schema, table}),
                           where);
    if (!widths) return std::unexpected(std::move(widths.error()));
    std::map<std::string, long long> width;
    for (std::size_t r = 0; r < widths->values.size(); ++r) {
        // Collected first because the second query gives one row for each column of a constraint
        // and does not tell how many there are.
        if (auto name = cell(*widths, r, 0)) width[*name] = intCell(*widths, r, 1).value_or(0);
    }
    auto keys = db.query(buildStatement(db.syntax(),
                                        "SELECT c.column_name, tc.constraint_name, tc.constraint_type " +
                                            std::string(kConstraintJoin) + std::string(kKeyColumnsQuery),
                                        {ValueList{{text("PRIMARY KEY"), text("UNIQUE")}}, catalog, schema, table}),
                         where);
    if (!keys) return std::unexpected(std::move(keys.error()));
    for (std::size_t r = 0; r < keys->values.size(); ++r) {
        ColumnInfo* column = byName(columns, cell(*keys, r, 0));
        // A row for a column that is not in the vector is skipped.
        if (!column) continue;
        const std::string type = cell(*keys, r, 2).value_or("");
        if (type == "PRIMARY KEY") column->primaryKey = true;
        // UNIQUE (a, b) has width 2 and marks neither column, while UNIQUE (email) has width 1 and
        // marks email. An unknown constraint name reads as 0 and marks nothing. A primary key, in
        // contrast, marks each of its columns.
        if (type == "UNIQUE" && width[cell(*keys, r, 1).value_or("")] == 1) column->unique = true;
    }
    return {};
}

/// The full type of every column; it also names array types, which the catalog reports as "_text".
Result<void> readFormatTypes(Database& db, const Slot& schema, const Slot& table, std::vector<ColumnInfo>& columns,
                             std::source_location where) {
    auto types = db.query(buildStatement(db.syntax(), kFormatTypesQuery, {schema, table}), where);
    if (!types) return std::unexpected(std::move(types.error()));
    for (std::size_t r = 0; r < types->values.size(); ++r) {
        ColumnInfo* column = byName(columns, cell(*types, r, 0));
        if (!column) continue;
        column->fullType = cell(*types, r, 1);
        // The leading underscore is the array form: "_text" becomes "text[]", while "varchar"
        // stays and only fullType says "character varying(20)".
        if (column->typeName && column->typeName->starts_with('_')) column->typeName = column->fullType;
    }
    return {};
}

}  // namespace

// A schema named in the table is passed as a value, but the fallback has to be an expression: as a
// value it would be compared as the text "CURRENT_SCHEMA()" instead of being evaluated.
Slot schemaSlot(std::string_view table) {
    if (auto schema = schemaOf(table)) return Value{std::move(*schema)};
    return Expr{std::string(kCurrentSchema)};
}

bool tableExists(Database& db, std::string_view table, std::source_location where) {
    return baseTableExists(db, schemaSlot(table), table, where);
}

bool indexExists(Database& db, std::string_view table, std::string_view index, std::source_location where) {
    return countAboveZero(db,
                          buildStatement(db.syntax(),
                                         "SELECT count(*) FROM pg_indexes WHERE tablename = ? AND indexname = ? AND "
                                         "schemaname = ?",
                                         {text(bareTable(table)), text(index), schemaSlot(table)}),
                          where);
}

bool constraintExists(Database& db, std::string_view table, std::string_view name, std::source_location where) {
    return countAboveZero(db,
                          buildStatement(db.syntax(),
                                         "SELECT count(*) FROM INFORMATION_SCHEMA.table_constraints WHERE "
                                         "table_schema = ? AND table_name = ? AND constraint_name = ?",
                                         {schemaSlot(table), text(bareTable(table)), text(name)}),
                          where);
}

DefaultReading readDefault(const std::optional<std::string>& columnDefault,
                           const std::optional<std::string>& identityIncrement) {
    // An identity column or a sequence default is reported as auto-increment without a default
    // value, so the nextval call never shows up as the column's default.
    if ((identityIncrement && !identityIncrement->empty()) || (columnDefault && isSequenceDefault(*columnDefault))) {
        return {std::nullopt, true};
    }
    if (!columnDefault) return {};
    std::string_view value = *columnDefault;
    // Cuts the cast and then the quotes: 'abc'::character varying becomes abc. Without a cast,
    // find gives npos and the whole text is kept, so 0 stays 0.
    value = value.substr(0, value.find("::"));
    while (!value.empty() && value.front() == '\'') value.remove_prefix(1);
    while (!value.empty() && value.back() == '\'') value.remove_suffix(1);
    return {std::string(value), false};
}

Result<std::vector<ColumnInfo>> readColumns(Database& db, std::string_view table, std::source_location where) {
    // The column and key queries filter on the catalog name, which is the connected database.
    auto current = db.queryRow(Statement{"SELECT CURRENT_DATABASE()", {}}, where);
    if (!current) return std::unexpected(std::move(current.error()));
    const Slot catalog = text(cell(*current, 0, 0).value_or(""));
    const Slot schema = schemaSlot(table);
    const Slot bare = text(bareTable(table));

    auto described = db.query(buildStatement(db.syntax(), kColumnsQuery, {catalog, schema, bare}), where);
    if (!described) return std::unexpected(std::move(described.error()));
    std::vector<ColumnInfo> columns;
    for (std::size_t r = 0; r < described->values.size(); ++r) {
        ColumnInfo info = describedColumn(*described, r);
        // The joins can return a column more than once; the first row wins, so each name occurs
        // once and byName is unambiguous.
        if (!byName(columns, info.name)) columns.push_back(std::move(info));
    }
    // The client describes the result's columns by name only, which adds nothing to the catalog.
    auto probe = db.query(buildStatement(db.syntax(), "SELECT * FROM ? LIMIT 1", {Ident{std::string(table)}}), where);
    // For a table that does not exist the catalog query gives no rows and no error, so this is
    // where the read fails.
    if (!probe) return std::unexpected(std::move(probe.error()));
    if (auto keys = readKeys(db, catalog, schema, bare, columns, where); !keys) return std::unexpected(keys.error());
    if (auto types = readFormatTypes(db, schema, bare, columns, where); !types) {
        return std::unexpected(types.error());
    }
    return columns;
}

// Table and schema are each needed twice, once to find the column's position and once to find the
// table's oid, and the order of the slots follows the placeholders. A failed query is still
// returned as an error.
Result<void> readComment(Database& db, const TableSpec& table, const ColumnSpec& column, std::source_location where) {
    const Slot schema = schemaSlot(table.name);
    const Value bare{bareTable(table.name)};
    auto comment = db.queryRow(
        buildStatement(db.syntax(),
                       "SELECT description FROM pg_catalog.pg_description WHERE objsubid = (SELECT ordinal_position "
                       "FROM information_schema.columns WHERE table_schema = ? AND table_name = ? AND column_name = ?) "
                       "AND objoid = (SELECT oid FROM pg_catalog.pg_class WHERE relname = ? AND relnamespace = "
                       "(SELECT oid FROM pg_catalog.pg_namespace WHERE nspname = ?))",
                       {schema, bare, Value{column.name}, bare, schema}),
        where);
    if (!comment) return std::unexpected(std::move(comment.error()));
    // The answer is dropped: no column declares a comment, so there is nothing to compare it with, but
    // the reconciler's statements for each column include this query, so it is still sent.
    return {};
}

}  // namespace db::postgres
