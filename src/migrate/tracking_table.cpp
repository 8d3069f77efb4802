#include "migrate/tracking_table.hpp"

#include <utility>

namespace migrate {
namespace {

std::string idColumnType(int size, db::DialectKind dialect) {
    switch (dialect) {
    case db::DialectKind::Postgres:
    case db::DialectKind::Mysql: return "varchar(" + std::to_string(size) + ")";
    case db::DialectKind::Sqlite: return "text";
    }
    std::unreachable();
}

}  // namespace

db::TableSpec trackingTableSpec(const RunnerOptions& options, db::DialectKind dialect) {
    db::ColumnSpec id;
    id.name = options.IdColumn;
    id.declaredType = idColumnType(options.IdColumnSize, dialect);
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
