/*
 * Edits the first match of the wanted text in the stored CREATE TABLE, builds that as a second
 * table, copies the rows over and renames it into place.
 */
#include "sqlite_reshape.hpp"

namespace e2e {

bool reshapeSqliteTable(TestDatabase& db, const std::string& table, const std::string& from, const std::string& to) {
    std::string sql = db.scalar("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = '" + table + "'");
    const auto at = sql.find(from);
    if (at == std::string::npos) return false;
    sql.replace(at, from.size(), to);
    // A table the tool rebuilt is named in double quotes: SQLite's RENAME writes the new name so.
    auto name = sql.find("`" + table + "`");
    if (name == std::string::npos) name = sql.find("\"" + table + "\"");
    if (name == std::string::npos) return false;
    sql.replace(name, table.size() + 2, "`" + table + "_reshaped`");
    // Read before the drop, which removes the indexes too. Those SQLite makes itself for
    // constraints have no SQL and come back with the table definition.
    db::Rows indexes =
        db.query("SELECT sql FROM sqlite_master WHERE type = 'index' AND tbl_name = '" + table + "' AND sql IS NOT NULL");
    db.exec(sql);
    // Rows are copied by column position, so the edit must keep the columns' number and order.
    db.exec("INSERT INTO `" + table + "_reshaped` SELECT * FROM `" + table + "`");
    db.exec("DROP TABLE `" + table + "`");
    db.exec("ALTER TABLE `" + table + "_reshaped` RENAME TO `" + table + "`");
    for (const auto& row : indexes.values) db.exec(*row[0]);
    return true;
}

}  // namespace e2e
