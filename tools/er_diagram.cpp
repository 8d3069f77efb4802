#include "tools/er_diagram.hpp"

#include <algorithm>
#include <string_view>

namespace tools {
namespace {

const db::ColumnSpec* findColumn(const db::TableSpec& table, std::string_view name) {
    auto it = std::ranges::find(table.columns, name, &db::ColumnSpec::name);
    return it == table.columns.end() ? nullptr : &*it;
}

bool holdsForeignKey(const db::TableSpec& table, std::string_view column) {
    return std::ranges::find(table.foreignKeys, column, &db::ForeignKeySpec::column) != table.foreignKeys.end();
}

bool aloneIsPrimaryKey(const db::TableSpec& table, std::string_view column) {
    return table.primaryKey.size() == 1 && table.primaryKey.front() == column;
}

std::string keys(const db::TableSpec& table, const db::ColumnSpec& column) {
    std::string out;
    auto add = [&out](std::string_view key) {
        out += out.empty() ? " " : ", ";
        out += key;
    };
    if (column.primaryKey) add("PK");
    if (holdsForeignKey(table, column.name)) add("FK");
    if (column.uniqueIndex) add("UK");
    return out;
}

/// What follows the declared type in the column's definition: " NOT NULL", " DEFAULT x".
std::string constraintsOf(const db::ColumnSpec& column) {
    std::string_view rest = column.definition;
    if (rest.starts_with(column.declaredType)) rest.remove_prefix(column.declaredType.size());
    while (rest.starts_with(' ')) rest.remove_prefix(1);
    return std::string(rest);
}

void writeEntity(std::string& out, const db::TableSpec& table) {
    out += "    " + table.name + " {\n";
    for (const auto& column : table.columns) {
        out += "        " + column.declaredType + " " + column.name + keys(table, column);
        if (auto rest = constraintsOf(column); !rest.empty()) out += " \"" + rest + "\"";
        out += "\n";
    }
    out += "    }\n";
}

// The referenced row is required when the holding column is NOT NULL; a holding column that alone
// is the key or unique allows one referencing row at most. A constraint on the holder's own primary
// key identifies the row (a solid line), any other does not (a dotted one).
void writeRelationship(std::string& out, const db::TableSpec& holder, const db::ForeignKeySpec& key) {
    const db::ColumnSpec* column = findColumn(holder, key.column);
    const bool required = column && (column->notNull || column->primaryKey);
    const bool single = aloneIsPrimaryKey(holder, key.column) || (column && column->uniqueIndex);
    const bool identifying = std::ranges::find(holder.primaryKey, key.column) != holder.primaryKey.end();
    out += "    " + key.refTable + (required ? " ||" : " |o") + (identifying ? "--" : "..") + (single ? "o| " : "o{ ") +
           holder.name + " : \"" + key.name + " (delete " + key.onDelete + ", update " + key.onUpdate + ")\"\n";
}

}  // namespace

std::string erDiagram(std::span<const db::TableSpec> tables) {
    std::string out = "erDiagram\n";
    for (const auto& table : tables) writeEntity(out, table);
    for (const auto& table : tables) {
        for (const auto& key : table.foreignKeys) writeRelationship(out, table, key);
    }
    return out;
}

}  // namespace tools
