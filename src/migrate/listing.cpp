/*
 * Reads the tracking table whole and keeps just the "id" cell of each row. The column is located
 * by name in the result, since SELECT * leaves its position to the table.
 */
#include "migrate/listing.hpp"

#include <algorithm>

namespace migrate {

db::Result<std::vector<Migration>> readAppliedMigrations(db::Database& db, std::string_view trackingTable,
                                                         std::source_location where) {
    auto rows = db.query(db::buildStatement(db.syntax(), "SELECT * FROM ?", {db::Ident{std::string(trackingTable)}}),
                         where);
    if (!rows) return std::unexpected(std::move(rows.error()));
    auto idColumn = std::find(rows->columns.begin(), rows->columns.end(), "id");
    std::vector<Migration> out;
    out.reserve(rows->values.size());
    for (const auto& row : rows->values) {
        Migration m;
        // Without an "id" column, or with NULL in it, the entry stays in the list with an empty
        // ID, so the result has as many entries as the table has rows.
        if (idColumn != rows->columns.end()) {
            const auto& cell = row[static_cast<std::size_t>(idColumn - rows->columns.begin())];
            if (cell) m.ID = *cell;
        }
        out.push_back(std::move(m));
    }
    return out;
}

}  // namespace migrate
