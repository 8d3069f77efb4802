/*
 * Builds a table's column list in three steps: settle the schema, probe the table itself, then
 * read information_schema.columns and turn each row into a ColumnInfo. The query is put together
 * from parts, since the date-time precision is asked for only where the server's flags allow it.
 * An error in any step ends the read and goes to the caller.
 */
#include "db/mysql/columns.hpp"

#include <utility>

#include "db/catalog_queries.hpp"
#include "db/catalog_rows.hpp"

namespace db::mysql {
namespace {

constexpr std::string_view kColumnsHead =
    "SELECT column_name, column_default, is_nullable = 'YES', data_type, character_maximum_length, column_type, "
    "column_key, extra, column_comment, numeric_precision, numeric_scale ";
constexpr std::string_view kDatetimePrecision = ", datetime_precision ";
constexpr std::string_view kColumnsTail =
    "FROM information_schema.columns WHERE table_schema = ? AND table_name = ? ORDER BY ORDINAL_POSITION";

// Each value is the place of its column in the assembled select list, counted from 0: column_key
// stands seventh and is read as 6.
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
    info.primaryKey = key == "PRI";
    info.unique = key == "UNI";
    info.autoIncrement = cell(rows, r, kExtra).value_or("").find("auto_increment") != std::string::npos;
    info.comment = cell(rows, r, kComment).value_or("");
    info.precision = intCell(rows, r, kPrecision);
    info.scale = intCell(rows, r, kScale);
    // A datetime(6) column has a datetime_precision of 6 and no numeric one, so precision becomes
    // 6; decimal(10,2) keeps its 10.
    if (auto datetime = intCell(rows, r, kDatetime)) info.precision = datetime;
    return info;
}

}  // namespace

std::optional<std::string> cleanDefault(const std::optional<std::string>& columnDefault, bool mariadb) {
    if (!columnDefault || (mariadb && *columnDefault == "NULL")) return std::nullopt;
    std::string_view value = *columnDefault;
    auto enclosed = [&] {
        // Two quotes alone become empty text, which is still a default and not the same as none.
        if (value == "''") return true;
        // The text 'it\' keeps both its quotes, because the backslash makes the last one part of
        // the value.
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
    // The probe names the table as an identifier, so a table that cannot be read ends here with an
    // error instead of an empty column list.
    if (!probe) return std::unexpected(std::move(probe.error()));
    std::string sql(kColumnsHead);
    if (!db.server().datetimePrecisionDisabled) sql += kDatetimePrecision;
    sql += kColumnsTail;
    auto described =
        db.query(buildStatement(db.syntax(), sql, {*schema, Value{bareTable(table)}}), where);
    if (!described) return std::unexpected(std::move(described.error()));
    std::vector<ColumnInfo> columns;
    for (std::size_t r = 0; r < described->values.size(); ++r) {
        columns.push_back(describedColumn(*described, r, db.server().mariadb));
    }
    return columns;
}

}  // namespace db::mysql
