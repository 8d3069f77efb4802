#pragma once

#include <string>

#include "test_databases.hpp"

namespace e2e {

/// A column a value check refused, as README.md's queries name its parts.
struct RefusedColumn {
    std::string table, column;
    std::string type;     // the declared type the refusal names, without NOT NULL
    bool notNull = false;  // the refusal names NOT NULL
    std::string current;  // the column's type now, as the catalog writes it
};

/// README.md's query that lists the rows the check counts for the column, its placeholders filled in
/// as README.md says.
std::string readmeRowsQuery(DialectKind kind, const RefusedColumn& c);

}  // namespace e2e
