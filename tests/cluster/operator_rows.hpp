#pragma once

#include <string>
#include <vector>

#include "store_tables.hpp"
#include "store_snapshot.hpp"
#include "test_databases.hpp"

namespace e2e {

/// Rows a run must not lose, on an empty PostgreSQL database: a table of the operator's, and two
/// tables of the store that an earlier run made, with a registry and a package of the operator's.
inline void addOperatorRows(TestDatabase& db) {
    db.exec("CREATE TABLE operator_notes (id integer PRIMARY KEY, note text NOT NULL)");
    db.exec("INSERT INTO operator_notes VALUES (1, 'keep'), (2, 'also keep')");
    db.exec(std::string(kCreateRegistries.postgres));
    db.exec(std::string(kCreatePackages.postgres));
    db.exec("INSERT INTO registries (id, name, display_name, upstream_url, created_at, updated_at) "
            "VALUES (100, 'internal', 'Internal', 'https://registry.internal.example', now(), now())");
    db.exec("INSERT INTO packages (registry_id, name, version, storage_key, size, cached_at, last_accessed, "
            "created_at, updated_at) VALUES (100, 'left-pad', '1.3.0', 'internal/left-pad-1.3.0', 10, now(), now(), "
            "now(), now())");
}

/// What addOperatorRows() made, as the store's snapshot shows it.
inline const OperatorData kOperatorData = {{"operator_notes"}, {"internal"}};

/// The first column of the rows of `sql`.
inline std::vector<std::string> column(TestDatabase& db, const std::string& sql) {
    std::vector<std::string> out;
    for (const auto& row : db.query(sql).values) out.push_back(row[0].value_or("<null>"));
    return out;
}

/// Checks that the operator's rows are all there: the notes, and the package of their registry.
inline void expectOperatorRows(TestDatabase& db, const std::vector<std::string>& notes = {"keep", "also keep"}) {
    EXPECT_EQ(column(db, "SELECT note FROM operator_notes ORDER BY id"), notes);
    EXPECT_EQ(column(db, "SELECT r.name || ' ' || p.name || ' ' || p.version FROM packages p "
                         "JOIN registries r ON r.id = p.registry_id"),
              std::vector<std::string>{"internal left-pad 1.3.0"});
}

}  // namespace e2e
