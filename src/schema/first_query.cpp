/*
 * Builds the lookup as a template whose "?" marks are filled from a slot list, so both must grow
 * in the same order. With one argument and soft delete the slots are table, argument, deleted_at,
 * key, limit.
 */
#include "schema/first_query.hpp"

#include <utility>

#include "schema/models.hpp"
#include "schema/naming.hpp"

namespace schema {
db::Statement buildFirstWhere(const TableModel& model, const db::Syntax& syntax, std::string_view condition,
                              const std::vector<db::Value>& args) {
    const std::string table(model.TableName());
    std::string tmpl = "SELECT * FROM ? WHERE ";
    tmpl += condition;
    std::vector<db::Slot> slots = {db::Ident{table}};
    for (const auto& arg : args) slots.emplace_back(arg);
    std::string key;
    for (const auto& column : model.columns()) {
        if (column.field == kDeletedAtField) {
            tmpl += " AND ? IS NULL";
            slots.push_back(db::Ident{table + "." + columnName(column.field)});
        }
        // With a composite key only its first declared column orders the rows.
        if (column.primaryKey && key.empty()) key = columnName(column.field);
    }
    tmpl += " ORDER BY ? LIMIT ?";
    slots.push_back(db::Ident{table + "." + key});
    slots.push_back(syntax.bindsLimit() ? db::Slot{db::Value{std::int64_t{1}}} : db::Slot{db::Expr{"1"}});
    return db::buildStatement(syntax, tmpl, slots);
}

}  // namespace schema
