/*
 * Answers questions about tables from information_schema: whether a table, index or constraint
 * exists, and what a table's indexes and columns look like. Each lookup first settles the schema
 * through schemaSlot, which takes it from a qualified table name or asks the server by way of
 * currentDatabase, and then passes it on to the catalog query. The existence checks turn a failed
 * schema lookup into false, while the readers hand the error to their caller. The schema is not
 * remembered between calls, so an unqualified name costs two extra queries each time.
 */
#include "db/mysql/catalog.hpp"

#include <utility>

#include "db/catalog_query.hpp"
#include "db/catalog_rows.hpp"
#include "db/mysql/capabilities.hpp"

namespace db::mysql {
namespace {

constexpr std::string_view kColumnsHead =
    "SELECT column_name, column_default, is_nullable = 'YES', data_type, character_maximum_length, column_type, "
    "column_key, extra, column_comment, numeric_precision, numeric_scale ";
constexpr std::string_view kDatetimePrecision = ", datetime_precision ";
constexpr std::string_view kColumnsTail =
    "FROM information_schema.columns WHERE table_schema = ? AND table_name = ? ORDER BY ORDINAL_POSITION";

// Positions in the select list that starts with kColumnsHead, so both must change together.
// kDatetime comes last because its column is added only for some servers, and the other positions
// must not shift.
enum Field : std::size_t {
    kName, kDefault, kNullable, kDataType, kLength, kColumnType, kKey, kExtra, kComment, kPrecision, kScale,
    kDatetime,
};

ColumnInfo describedColumn(const Rows& rows, std::size_t r, bool mariadb) {
    ColumnInfo info;
    info.name = cell(rows, r, kName).value_or("");
    info.defaultValue = cleanDefault(cell(rows, r, kDefault), mariadb);
    info.nullable = boolCell(rows, r, kNullable);
    info.typeName = cell(rows, r, kDataType);
    info.length = intCell(rows, r, kLength);
    info.fullType = cell(rows, r, kColumnType);
    const std::string key = cell(rows, r, kKey).value_or("");
    // The server reports one kind of key per column, PRI ahead of UNI, so a primary key column
    // that also has a unique index leaves unique false.
    info.primaryKey = key == "PRI";
    info.unique = key == "UNI";
    info.autoIncrement = cell(rows, r, kExtra).value_or("").find("auto_increment") != std::string::npos;
    info.comment = cell(rows, r, kComment).value_or("");
    info.precision = intCell(rows, r, kPrecision);
    info.scale = intCell(rows, r, kScale);
    // Date-time types have no numeric_precision, so their fractional digits take its place:
    // datetime(3) ends with precision 3, while an int column keeps its numeric one.
    if (auto datetime = intCell(rows, r, kDatetime)) info.precision = datetime;
    return info;
}

Value text(std::string_view s) { return Value{std::string(s)}; }

}  // namespace

Result<std::string> currentDatabase(Database& db, std::source_location where) {
    auto current = db.queryRow(Statement{"SELECT DATABASE()", {}}, where);
    if (!current) return std::unexpected(std::move(current.error()));
    std::string name;
    // DATABASE() is NULL while no database is selected, and the name then stays empty.
    if (!current->values.empty() && current->values[0][0]) name = *current->values[0][0];
    // The trailing % also lets longer names match, and an underscore in LIKE stands for any
    // character, so the exact match is sorted first: for "shop", the schema "shop" comes before
    // "shop_old".
    auto schema = db.queryRow(
        buildStatement(db.syntax(),
                       "SELECT SCHEMA_NAME from Information_schema.SCHEMATA where SCHEMA_NAME LIKE ? ORDER BY "
                       "SCHEMA_NAME=? DESC,SCHEMA_NAME limit 1",
                       {text(name + "%"), text(name)}),
        where);
    if (!schema) return std::unexpected(std::move(schema.error()));
    if (!schema->values.empty() && schema->values[0][0]) return *schema->values[0][0];
    return name;
}

Result<Slot> schemaSlot(Database& db, std::string_view table, std::source_location where) {
    if (auto schema = schemaOf(table)) return Slot{Value{std::move(*schema)}};
    auto name = currentDatabase(db, where);
    if (!name) return std::unexpected(std::move(name.error()));
    return Slot{Value{std::move(*name)}};
}

namespace {

/// Whether a count query over (schema, table, name) finds the name in the table's schema.
bool countNamed(Database& db, std::string_view table, std::string_view name, std::string_view tmpl,
                std::source_location where) {
    auto schema = schemaSlot(db, table, where);
    if (!schema) return false;
    // The arguments fill the placeholders in order, so each template must ask for schema, table
    // and name in that sequence.
    return countAboveZero(db, buildStatement(db.syntax(), tmpl, {*schema, text(bareTable(table)), text(name)}), where);
}

}  // namespace

bool tableExists(Database& db, std::string_view table, std::source_location where) {
    auto schema = schemaSlot(db, table, where);
    return schema && baseTableExists(db, *schema, table, where);
}

// The statistics view holds one row per indexed column, so an index over two columns counts 2; any
// count above zero means it exists.
bool indexExists(Database& db, std::string_view table, std::string_view index, std::source_location where) {
    return countNamed(db, table, index,
                      "SELECT count(*) FROM information_schema.statistics WHERE table_schema = ? AND table_name = ? "
                      "AND index_name = ?",
                      where);
}

bool constraintExists(Database& db, std::string_view table, std::string_view name, std::source_location where) {
    return countNamed(db, table, name,
                      "SELECT count(*) FROM INFORMATION_SCHEMA.table_constraints WHERE constraint_schema = ? AND "
                      "table_name = ? AND constraint_name = ?",
                      where);
}

Result<std::map<std::string, IndexInfo>> readIndexes(Database& db, std::string_view table,
                                                     std::source_location where) {
    auto schema = schemaSlot(db, table, where);
    if (!schema) return std::unexpected(std::move(schema.error()));
    auto rows = db.query(buildStatement(db.syntax(),
                                        "SELECT NON_UNIQUE, INDEX_NAME, COLUMN_NAME FROM information_schema.STATISTICS "
                                        "WHERE TABLE_SCHEMA = ? AND TABLE_NAME = ? ORDER BY INDEX_NAME, SEQ_IN_INDEX",
                                        {*schema, text(bareTable(table))}),
                         where);
    if (!rows) return std::unexpected(std::move(rows.error()));
    std::map<std::string, IndexInfo> out;
    for (std::size_t r = 0; r < rows->values.size(); ++r) {
        const std::string name = cell(*rows, r, 1).value_or("");
        if (name == "PRIMARY") continue;
        IndexInfo& index = out[name];
        // NON_UNIQUE is 0 for a unique index; a missing value counts as 1, not unique.
        index.unique = intCell(*rows, r, 0).value_or(1) == 0;
        // Rows arrive by SEQ_IN_INDEX, so appending keeps the index order: an index over (a, b)
        // gives two rows and the columns a, b.
        index.columns.push_back(cell(*rows, r, 2).value_or(""));
    }
    return out;
}

std::optional<std::string> cleanDefault(const std::optional<std::string>& columnDefault, bool mariadb) {
    // Compared before the quotes come off, so MariaDB's bare NULL means no default, while 'NULL'
    // in quotes stays a default of that text.
    if (!columnDefault || (mariadb && *columnDefault == "NULL")) return std::nullopt;
    std::string_view value = *columnDefault;
    // A text counts as enclosed when it begins and ends with a quote, unless a backslash before
    // the last quote escapes it. The loop strips one pair at a time, so ''a'' becomes 'a' and then
    // a, and a lone quote character is left as it is.
    auto enclosed = [&] {
        if (value == "''") return true;
        return value.size() > 2 && value.front() == '\'' && value.back() == '\'' && value[value.size() - 2] != '\\';
    };
    while (enclosed()) value = value.substr(1, value.size() - 2);
    return std::string(value);
}

Result<std::vector<ColumnInfo>> readColumns(Database& db, std::string_view table, std::source_location where) {
    auto schema = schemaSlot(db, table, where);
    if (!schema) return std::unexpected(std::move(schema.error()));
    // The client describes the result's columns by name only, which adds nothing to the catalog.
    auto probe = db.query(buildStatement(db.syntax(), "SELECT * FROM ? LIMIT 1", {Ident{std::string(table)}}), where);
    // A missing table fails here; information_schema would answer with no rows, which would look
    // like a table without columns.
    if (!probe) return std::unexpected(std::move(probe.error()));
    const Capabilities server = capabilitiesOf(db.server().version);
    std::string sql(kColumnsHead);
    if (!server.datetimePrecisionDisabled) sql += kDatetimePrecision;
    sql += kColumnsTail;
    auto described =
        db.query(buildStatement(db.syntax(), sql, {*schema, text(bareTable(table))}), where);
    if (!described) return std::unexpected(std::move(described.error()));
    std::vector<ColumnInfo> columns;
    for (std::size_t r = 0; r < described->values.size(); ++r) {
        columns.push_back(describedColumn(*described, r, server.mariadb));
    }
    return columns;
}

}  // namespace db::mysql
