#pragma once

#include <string>
#include <vector>

#include "test_databases.hpp"

namespace e2e {

// What the database's own catalog says about the store, in one text per object, so that tests compare
// it with literal tables.

/// Each column of `table` in order: "name type[ NOT NULL][ DEFAULT x][ extra]" in the catalog's words.
std::vector<std::string> catalogColumns(TestDatabase& db, const std::string& table);
/// Each index other than a primary key, sorted: "table index[ UNIQUE] (column,column)".
std::vector<std::string> catalogIndexes(TestDatabase& db);
/// Each foreign key, sorted: "name table(column) -> table(column) ON DELETE x ON UPDATE y".
std::vector<std::string> catalogForeignKeys(TestDatabase& db);
/// The tables, views and (PostgreSQL) functions of the database, sorted; SQLite's own tables left out.
std::vector<std::string> catalogObjects(TestDatabase& db);

}  // namespace e2e
