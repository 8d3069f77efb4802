/*
 * Takes a table's column names from the column list of a one-row SELECT, not from the row itself,
 * and leaves each other field of ColumnInfo empty, which means not reported.
 */
#include "db/schema_reader.hpp"

namespace db {

Result<std::vector<ColumnInfo>> ReadColumns(Database& db, const TableSpec& table, std::source_location where) {
    auto rows = db.query(buildStatement(db.syntax(), "SELECT * FROM ? LIMIT 1", {Ident{table.name}}), where);
    if (!rows) return std::unexpected(std::move(rows.error()));
    std::vector<ColumnInfo> out;
    for (const auto& name : rows->columns) out.push_back(ColumnInfo{.name = name});
    return out;
}

Result<void> ReconcileColumn(Database&, const TableSpec&, const ColumnSpec&, const ColumnInfo&, std::source_location) {
    return {};
}

}  // namespace db
