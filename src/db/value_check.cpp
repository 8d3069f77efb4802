#include "db/value_check.hpp"

#include <utility>

#include "db/catalog_query.hpp"
#include "db/messages.hpp"

namespace db {

Result<void> refuseChangedValues(Database& db, const Statement& count, const TableSpec& table,
                                 const ColumnSpec& column, std::source_location where) {
    auto context = [&] { return messages::valueCheckFailed(table.name, column.name, column.declaredType); };
    auto rows = db.queryRow(count, where);
    if (!rows) return std::unexpected(wrap(std::move(rows.error()), context()));
    auto changed = readCount(*rows);
    if (!changed) return std::unexpected(wrap(std::move(changed.error()), context()));
    if (*changed == 0) return {};
    return fail(messages::valuesWouldChange(table.name, column.name, column.declaredType, *changed));
}

}  // namespace db
