/*
 * Turns a database into a flat list of prefixed text lines and checks such a list against the
 * tables and indexes the store should have. storeSnapshot writes the lines kind by kind, and
 * expectFullStore picks each kind out again by its prefix, so both must use the same words.
 * Columns are recorded for comparing snapshots, but expectFullStore does not check them.
 */
#include "store_snapshot.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "catalog_reader.hpp"
#include "store_tables.hpp"

namespace e2e {
namespace {

// Not part of kStoreTables, so both functions add it by hand.
constexpr std::string_view kTracking = "pakstow_migrations";

/// The lines that begin with `prefix`, without it.
std::vector<std::string> linesOf(const std::vector<std::string>& snapshot, std::string_view prefix) {
    std::vector<std::string> out;
    for (const auto& line : snapshot) {
        // Callers pass the prefix with its trailing space, so "object packages" yields "packages".
        if (line.starts_with(prefix)) out.push_back(line.substr(prefix.size()));
    }
    return out;
}

std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

}  // namespace

std::vector<std::string> storeSnapshot(TestDatabase& db) {
    std::vector<std::string> lines;
    const std::vector<std::string> objects = catalogObjects(db);
    const auto has = [&](std::string_view name) { return std::find(objects.begin(), objects.end(), name) != objects.end(); };
    for (const auto& object : objects) lines.push_back("object " + object);

    std::vector<std::string_view> tables(std::begin(kStoreTables), std::end(kStoreTables));
    tables.push_back(kTracking);
    for (std::string_view table : tables) {
        // Missing tables are passed over, so an empty or half-migrated database still gives a
        // snapshot.
        if (!has(table)) continue;
        for (const auto& column : catalogColumns(db, std::string(table))) {
            lines.push_back("column " + std::string(table) + "." + column);
        }
    }
    for (const auto& index : catalogIndexes(db)) lines.push_back("index " + index);
    for (const auto& key : catalogForeignKeys(db)) lines.push_back("foreign key " + key);
    if (has("registries")) {
        for (const auto& row : db.query("SELECT name FROM registries ORDER BY name").values) {
            lines.push_back("registry " + row[0].value_or("<null>"));
        }
    }
    if (has(kTracking)) {
        for (const auto& row : db.query("SELECT id FROM pakstow_migrations ORDER BY id").values) {
            lines.push_back("applied " + row[0].value_or("<null>"));
        }
    }
    return lines;
}

void expectFullStore(const std::vector<std::string>& snapshot, DialectKind kind, const OperatorData& operatorData) {
    const bool postgres = kind == DialectKind::Postgres;
    std::vector<std::string> objects(std::begin(kStoreTables), std::end(kStoreTables));
    objects.emplace_back(kTracking);
    objects.emplace_back("v_vulnerable_packages");
    if (postgres) objects.emplace_back("create_next_month_partitions()");
    objects.insert(objects.end(), operatorData.tables.begin(), operatorData.tables.end());
    // Only the expected side is sorted here, so the snapshot must already list its objects in that
    // order.
    EXPECT_EQ(linesOf(snapshot, "object "), sorted(objects));

    // The PostgreSQL extras add three indexes that the server accepts.
    EXPECT_EQ(linesOf(snapshot, "index ").size(), std::size(kStoreIndexes) + (postgres ? 3 : 0));
    EXPECT_EQ(linesOf(snapshot, "foreign key ").size(), 5u);

    std::vector<std::string> registries{"go", "npm", "pypi"};
    registries.insert(registries.end(), operatorData.registries.begin(), operatorData.registries.end());
    // The query orders registries by name, so an operator's "maven" is expected between "go" and
    // "npm", not after "pypi".
    EXPECT_EQ(linesOf(snapshot, "registry "), sorted(registries));
    EXPECT_EQ(linesOf(snapshot, "applied "), std::vector<std::string>{"202601030001"});
}

}  // namespace e2e
