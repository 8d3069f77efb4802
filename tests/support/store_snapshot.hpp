#pragma once

#include <string>
#include <vector>

#include "test_databases.hpp"

namespace e2e {

/// The store as one server shows it, a line per fact: each table, view and function, each column,
/// index and foreign key (in the catalog's words, as catalog_reader gives them), the registries by
/// name and the applied migrations. Two servers that hold the same store give the same lines.
/// Registries go by name: Galera nodes step auto-increment values apart, so ids differ by node.
std::vector<std::string> storeSnapshot(TestDatabase& db);

/// What an operator keeps in the database besides what migrate makes.
struct OperatorData {
    std::vector<std::string> tables;
    std::vector<std::string> registries;  // by name
};

/// Checks that a snapshot shows the whole store that migrate makes, next to `operatorData`: every
/// object, the 65 indexes (and the PostgreSQL extras), the five foreign keys, the three seeded
/// registries and the one applied migration.
void expectFullStore(const std::vector<std::string>& snapshot, DialectKind kind,
                     const OperatorData& operatorData = {});

}  // namespace e2e
