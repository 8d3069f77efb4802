#include "schema/column_types.hpp"

#include <utility>

namespace schema {
namespace {

bool isInteger(LogicalType type) { return type == LogicalType::Int32 || type == LogicalType::Int64; }

std::string postgresType(LogicalType type, int size, bool autoIncrement) {
    switch (type) {
    case LogicalType::Int32: return autoIncrement ? "serial" : "integer";
    case LogicalType::Int64: return autoIncrement ? "bigserial" : "bigint";
    case LogicalType::Boolean: return "boolean";
    case LogicalType::Float32: return "decimal";
    case LogicalType::String: return "varchar(" + std::to_string(size) + ")";
    case LogicalType::Text: return "text";
    case LogicalType::JsonObject: return "jsonb";
    case LogicalType::JsonList: return "text";
    case LogicalType::Time: return "timestamptz";
    }
    std::unreachable();
}

// MySQL servers know no jsonb: JSON objects are declared json there.
std::string mysqlType(LogicalType type, int size, bool autoIncrement, bool notNull, const db::ServerInfo& server) {
    switch (type) {
    case LogicalType::Int32: return autoIncrement ? "int AUTO_INCREMENT" : "int";
    case LogicalType::Int64: return autoIncrement ? "bigint AUTO_INCREMENT" : "bigint";
    case LogicalType::Boolean: return "boolean";
    case LogicalType::Float32: return "float";
    case LogicalType::String: return "varchar(" + std::to_string(size) + ")";
    case LogicalType::Text: return "text";
    case LogicalType::JsonObject: return "json";
    case LogicalType::JsonList: return "text";
    case LogicalType::Time: {
        std::string out = server.datetimePrecisionDisabled ? "datetime" : "datetime(3)";
        return notNull ? out : out + " NULL";
    }
    }
    std::unreachable();
}

std::string sqliteType(LogicalType type, bool autoIncrement) {
    if (autoIncrement) return "integer PRIMARY KEY AUTOINCREMENT";
    switch (type) {
    case LogicalType::Int32:
    case LogicalType::Int64: return "integer";
    case LogicalType::Boolean: return "numeric";
    case LogicalType::Float32: return "real";
    case LogicalType::String:
    case LogicalType::Text: return "text";
    case LogicalType::JsonObject: return "jsonb";
    case LogicalType::JsonList: return "text";
    case LogicalType::Time: return "datetime";
    }
    std::unreachable();
}

}  // namespace

bool autoIncrements(const TableModel& model, const ColumnDef& column) {
    if (!column.primaryKey) return false;
    if (column.autoIncrement) return true;
    int keys = 0;
    for (const auto& c : model.columns()) keys += c.primaryKey ? 1 : 0;
    return keys == 1 && isInteger(column.type);
}

std::string declaredType(const TableModel& model, const ColumnDef& column, db::DialectKind dialect,
                         const db::ServerInfo& server) {
    const bool autoIncrement = autoIncrements(model, column);
    switch (dialect) {
    case db::DialectKind::Postgres: return postgresType(column.type, column.size, autoIncrement);
    case db::DialectKind::Mysql: return mysqlType(column.type, column.size, autoIncrement, column.notNull, server);
    case db::DialectKind::Sqlite: return sqliteType(column.type, autoIncrement);
    }
    std::unreachable();
}

std::string columnDefinition(const TableModel& model, const ColumnDef& column, db::DialectKind dialect,
                             const db::ServerInfo& server) {
    std::string out = declaredType(model, column, dialect, server);
    if (column.notNull) out += " NOT NULL";
    if (auto def = renderDefault(column.defaultValue)) out += " DEFAULT " + *def;
    return out;
}

std::optional<std::string> renderDefault(const DefaultValue& value) {
    if (const auto* b = std::get_if<bool>(&value)) return *b ? "true" : "false";
    if (const auto* i = std::get_if<std::int64_t>(&value)) return std::to_string(*i);
    return std::nullopt;
}

db::ValueKind valueKind(LogicalType type) {
    switch (type) {
    case LogicalType::Int32:
    case LogicalType::Int64: return db::ValueKind::Integer;
    case LogicalType::Boolean: return db::ValueKind::Boolean;
    case LogicalType::Float32: return db::ValueKind::Float;
    case LogicalType::String:
    case LogicalType::Text: return db::ValueKind::Text;
    case LogicalType::JsonObject:
    case LogicalType::JsonList: return db::ValueKind::None;
    case LogicalType::Time: return db::ValueKind::Time;
    }
    std::unreachable();
}

}  // namespace schema
