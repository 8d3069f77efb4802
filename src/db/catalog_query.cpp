#include "db/catalog_query.hpp"

#include <string>

namespace db {

std::string bareTable(std::string_view table) {
    auto dot = table.find('.');
    return std::string(dot == std::string_view::npos ? table : table.substr(dot + 1));
}

std::optional<std::string> schemaOf(std::string_view table) {
    auto dot = table.find('.');
    if (dot == std::string_view::npos) return std::nullopt;
    return std::string(table.substr(0, dot));
}

bool countAboveZero(Database& db, const Statement& st, std::source_location where) {
    auto rows = db.queryRow(st, where);
    if (!rows || rows->values.empty() || rows->values[0].empty() || !rows->values[0][0]) return false;
    return std::stoll(*rows->values[0][0]) > 0;
}

bool baseTableExists(Database& db, const Slot& schema, std::string_view table, std::source_location where) {
    return countAboveZero(db,
                          buildStatement(db.syntax(),
                                         "SELECT count(*) FROM information_schema.tables WHERE table_schema = ? AND "
                                         "table_name = ? AND table_type = ?",
                                         {schema, Value{bareTable(table)}, Value{std::string("BASE TABLE")}}),
                          where);
}

}  // namespace db
