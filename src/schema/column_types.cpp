/*
 * Turns the logical column types of a table model into what the dialect and access layer need.
 * Each column's type, size, key role and nullability go to the dialect, which names the SQL type;
 * columnDefinition then appends the clauses that follow it.
 */
#include "schema/column_types.hpp"

#include <utility>

namespace schema {
namespace {

bool isInteger(LogicalType type) { return type == LogicalType::Int32 || type == LogicalType::Int64; }

db::TypeKind typeKind(LogicalType type) {
    switch (type) {
    case LogicalType::Int32: return db::TypeKind::Int32;
    case LogicalType::Int64: return db::TypeKind::Int64;
    case LogicalType::Boolean: return db::TypeKind::Boolean;
    case LogicalType::Float32: return db::TypeKind::Float;
    case LogicalType::String: return db::TypeKind::String;
    case LogicalType::Text: return db::TypeKind::Text;
    case LogicalType::JsonObject: return db::TypeKind::Json;
    // A JSON list is stored as text on every dialect.
    case LogicalType::JsonList: return db::TypeKind::Text;
    case LogicalType::Time: return db::TypeKind::Time;
    }
    // The switch covers the logical types without a default; a value outside the enum reaching
    // here is undefined behaviour.
    std::unreachable();
}

}  // namespace

// A marked primary key counts whatever its type. An unmarked one counts only as a lone integer
// key: two key columns give keys == 2 and so false.
bool autoIncrements(const TableModel& model, const ColumnDef& column) {
    if (!column.primaryKey) return false;
    if (column.autoIncrement) return true;
    int keys = 0;
    for (const auto& c : model.columns()) keys += c.primaryKey ? 1 : 0;
    return keys == 1 && isInteger(column.type);
}

std::string declaredType(const TableModel& model, const ColumnDef& column, const db::Dialect& dialect,
                         const db::ServerInfo& server) {
    const db::ColumnType type{typeKind(column.type), column.size, autoIncrements(model, column), column.notNull};
    return dialect.columnType(type, server);
}

std::string columnDefinition(const TableModel& model, const ColumnDef& column, const db::Dialect& dialect,
                             const db::ServerInfo& server) {
    std::string out = declaredType(model, column, dialect, server);
    // Only notNull decides this clause, so a column without it stays nullable here even if it is
    // not marked optional.
    if (column.notNull) out += " NOT NULL";
    if (auto def = renderDefault(column.defaultValue)) out += " DEFAULT " + *def;
    return out;
}

// Any alternative other than bool and integer yields nothing, so columnDefinition leaves out the
// DEFAULT clause.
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
    // Both JSON types give None, although typeKind declares a list as text.
    case LogicalType::JsonObject:
    case LogicalType::JsonList: return db::ValueKind::None;
    case LogicalType::Time: return db::ValueKind::Time;
    }
    std::unreachable();
}

}  // namespace schema
