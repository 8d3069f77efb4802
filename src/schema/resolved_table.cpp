/*
 * Turns declared models into table specs for one dialect and server. The foreign keys are built
 * first over the whole set of models, because a link declared on one model can put the key in
 * another's table. Each table then gets its indexes, its columns, which look themselves up in
 * those indexes, and the keys it holds. resolveAllTables builds the keys once and shares them
 * between tables; resolveTable builds them for its one call.
 */
#include "schema/resolved_table.hpp"

#include <algorithm>

#include "schema/indexes_and_keys.hpp"
#include "schema/column_types.hpp"
#include "schema/models.hpp"
#include "schema/naming.hpp"

namespace schema {
namespace {

db::ColumnSpec resolveColumn(const TableModel& model, const ColumnDef& column, const db::Dialect& dialect,
                             const db::ServerInfo& server, const std::vector<IndexDef>& indexes) {
    db::ColumnSpec out;
    out.name = columnName(column.field);
    out.declaredType = declaredType(model, column, dialect, server);
    out.definition = columnDefinition(model, column, dialect, server);
    out.kind = valueKind(column.type);
    out.notNull = column.notNull;
    out.defaultValue = renderDefault(column.defaultValue);
    // Only String columns report a size; for other types it is 0 even if the declaration sets one.
    out.size = column.type == LogicalType::String ? column.size : 0;
    out.primaryKey = column.primaryKey;
    out.autoIncrement = autoIncrements(model, column);
    // The lookup goes by column name, so out.name has to be set before this point.
    if (auto unique = ownUniqueIndex(indexes, out.name)) {
        out.uniqueIndex = true;
        out.uniqueIndexName = std::move(*unique);
    }
    return out;
}

db::TableSpec resolve(const TableModel& model, const db::Dialect& dialect, const db::ServerInfo& server,
                      const std::vector<ForeignKeyDef>& keys) {
    const std::size_t limit = dialect.syntax().identifierLimit();
    auto indexes = buildIndexes(model, limit);
    db::TableSpec out;
    out.name = std::string(model.TableName());
    for (const auto& column : model.columns()) {
        out.columns.push_back(resolveColumn(model, column, dialect, server, indexes));
        // Filled in for each column, unique or not: a column "name" in table "packages" gives
        // "uni_packages_name", shortened when it exceeds the limit.
        out.columns.back().uniqueConstraintName = generatedName("uni", out.name, out.columns.back().name, limit);
        if (column.primaryKey) out.primaryKey.push_back(out.columns.back().name);
    }
    // Moved only after the loop, since resolveColumn reads the list for each column.
    out.indexes = std::move(indexes);
    out.foreignKeys = heldBy(keys, out.name);
    return out;
}

// The links of the eleven models, and of `extra` when it is none of them.
std::vector<ForeignKeyDef> foreignKeysAround(const TableModel* extra, const db::Dialect& dialect) {
    std::vector<const TableModel*> models(allModels().begin(), allModels().end());
    // Models are matched by address, so one that is already listed is not added again with its
    // links.
    if (extra && std::ranges::find(models, extra) == models.end()) models.push_back(extra);
    return buildForeignKeys(models, dialect.syntax().identifierLimit());
}

}  // namespace

db::TableSpec resolveTable(const TableModel& model, const db::Dialect& dialect, const db::ServerInfo& server) {
    return resolve(model, dialect, server, foreignKeysAround(&model, dialect));
}

std::vector<db::TableSpec> resolveAllTables(const db::Dialect& dialect, const db::ServerInfo& server) {
    const auto keys = foreignKeysAround(nullptr, dialect);
    std::vector<db::TableSpec> out;
    for (const TableModel* model : allModels()) out.push_back(resolve(*model, dialect, server, keys));
    return out;
}

}  // namespace schema
