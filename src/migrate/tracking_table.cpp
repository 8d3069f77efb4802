#include "migrate/tracking_table.hpp"

#include <utility>

namespace migrate {

db::TableSpec trackingTableSpec(const RunnerOptions& options, const db::Dialect& dialect) {
    db::ColumnSpec id;
    id.name = options.IdColumn;
    // The type of a string column depends on nothing the server reports.
    id.declaredType = dialect.columnType({db::TypeKind::String, options.IdColumnSize}, db::ServerInfo{});
    id.definition = id.declaredType;
    id.kind = db::ValueKind::Text;
    id.size = options.IdColumnSize;
    id.primaryKey = true;
    db::TableSpec table;
    table.name = options.TrackingTable;
    table.columns.push_back(std::move(id));
    table.primaryKey.push_back(options.IdColumn);
    return table;
}

}  // namespace migrate
