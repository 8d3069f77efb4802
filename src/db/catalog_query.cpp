/*
 * Splits qualified table names and reads count(*) answers, turning an unreadable count into an
 * error or, in the yes-or-no helpers, into false.
 */
#include "db/catalog_query.hpp"

#include <limits>
#include <string>

#include "db/messages.hpp"
#include "util/parse_int.hpp"

namespace db {

std::string bareTable(std::string_view table) {
    auto dot = table.find('.');
    return std::string(dot == std::string_view::npos ? table : table.substr(dot + 1));
}

std::optional<std::string> schemaOf(std::string_view table) {
    auto dot = table.find('.');
    // Only a missing dot means no schema: users yields nothing, while .users yields an empty
    // schema.
    if (dot == std::string_view::npos) return std::nullopt;
    return std::string(table.substr(0, dot));
}

Result<std::int64_t> readCount(const Rows& rows, std::size_t cell) {
    if (rows.values.empty() || rows.values[0].size() <= cell || !rows.values[0][cell]) return 0;
    // The full 64-bit range is allowed, so a negative number is read as it stands.
    auto n = util::parseInteger(*rows.values[0][cell], std::numeric_limits<std::int64_t>::min(),
                                std::numeric_limits<std::int64_t>::max());
    if (!n) return std::unexpected(wrap(std::move(n.error()), std::string(messages::kUnreadableCount)));
    return *n;
}

bool countAboveZero(Database& db, const Statement& st, std::source_location where) {
    auto rows = db.queryRow(st, where);
    if (!rows) return false;
    auto count = readCount(*rows);
    // Testing count first matters, as a failed result holds no value to read.
    return count && *count > 0;
}

bool baseTableExists(Database& db, const Slot& schema, std::string_view table, std::source_location where) {
    // Values follow the order of the question marks; the BASE TABLE filter leaves views out.
    return countAboveZero(db,
                          buildStatement(db.syntax(),
                                         "SELECT count(*) FROM information_schema.tables WHERE table_schema = ? AND "
                                         "table_name = ? AND table_type = ?",
                                         {schema, Value{bareTable(table)}, Value{std::string("BASE TABLE")}}),
                          where);
}

}  // namespace db
