/*
 * Builds the INSERT for one record and, alongside it, the row as it will be written. buildInsert
 * walks the model's columns, takes the given value or the column's zero value, and lets defaults
 * and timestamps replace zeros. Column names and values are collected in two parallel lists that
 * fill the statement's slots, with the auto-increment key held back until the end.
 */
#include "schema/row_insert.hpp"

#include <utility>

#include "schema/column_types.hpp"
#include "schema/models.hpp"
#include "schema/naming.hpp"

namespace schema {
namespace {

// NULL counts as zero, as do false, 0, the empty string and a date-time flagged zero. A value of
// another alternative is never zero.
bool isZero(const db::Value& v) {
    if (std::holds_alternative<std::monostate>(v)) return true;
    if (const auto* b = std::get_if<bool>(&v)) return !*b;
    if (const auto* i = std::get_if<std::int64_t>(&v)) return *i == 0;
    if (const auto* u = std::get_if<std::uint64_t>(&v)) return *u == 0;
    if (const auto* d = std::get_if<double>(&v)) return *d == 0;
    if (const auto* s = std::get_if<std::string>(&v)) return s->empty();
    if (const auto* t = std::get_if<db::DateTime>(&v)) return t->zero;
    return false;
}

// Optional and JSON columns start as NULL, the others as a typed zero. The switch has to cover
// each LogicalType, since running past it is undefined behaviour.
db::Value zeroValue(const ColumnDef& column) {
    if (column.optional) return db::Value{};
    switch (column.type) {
    case LogicalType::Int32:
    case LogicalType::Int64: return std::int64_t{0};
    case LogicalType::Boolean: return false;
    case LogicalType::Float32: return 0.0;
    case LogicalType::String:
    case LogicalType::Text: return std::string();
    case LogicalType::JsonObject:
    case LogicalType::JsonList: return db::Value{};
    case LogicalType::Time: return db::DateTime{.zero = true};
    }
    std::unreachable();
}

// Needs a declared default: with std::monostate, std::get throws. buildInsert checks for that
// before calling.
db::Value toValue(const DefaultValue& d) {
    if (const auto* b = std::get_if<bool>(&d)) return *b;
    return std::get<std::int64_t>(d);
}

}  // namespace

InsertStatement buildInsert(const TableModel& model, const RowValues& values, const db::Dialect& dialect,
                            const db::ServerInfo& server, const db::DateTime& now) {
    InsertStatement out;
    std::vector<std::string> columns;
    std::vector<db::Value> written;
    std::optional<std::string> key;
    std::optional<db::Value> keyValue;
    for (const auto& column : model.columns()) {
        std::string name = columnName(column.field);
        auto given = values.find(name);
        db::Value value = given != values.end() ? given->second : zeroValue(column);
        if (autoIncrements(model, column)) {
            if (!isZero(value)) keyValue = value;
            // The name is kept even when no key value was given, because RETURNING needs it.
            key = std::move(name);
            continue;
        }
        if (isZero(value)) {
            // A zero passed in explicitly is treated like a missing one: false given for a column
            // with default true is written as true. A declared default also takes precedence over
            // the timestamp rule.
            if (!std::holds_alternative<std::monostate>(column.defaultValue)) {
                value = toValue(column.defaultValue);
            } else if (column.field == kCreatedAtField || column.field == kUpdatedAtField) {
                value = now;
            }
        }
        // The row takes its copies before name and value are moved into the lists.
        out.row[name] = value;
        columns.push_back(std::move(name));
        written.push_back(std::move(value));
    }
    // Without a non-zero key, both the statement and the row leave the column out.
    if (keyValue) {
        out.row[*key] = *keyValue;
        columns.push_back(*key);
        written.push_back(std::move(*keyValue));
    }
    std::string tmpl = "INSERT INTO ? ? VALUES ?";
    // Slots fill the question marks in order: table, columns, values, then the key if RETURNING
    // was appended.
    std::vector<db::Slot> slots = {db::Ident{std::string(model.TableName())}, db::IdentList{std::move(columns)},
                                   db::ValueList{std::move(written)}};
    if (key && dialect.returning(server)) {
        tmpl += " RETURNING ?";
        slots.push_back(db::Ident{*key});
        out.returnsKey = true;
    }
    out.statement = db::buildStatement(dialect.syntax(), tmpl, slots);
    return out;
}

}  // namespace schema
