/*
 * Checks the order in which OrderByDependencies returns table specs: a table follows the tables
 * its foreign keys reference, and otherwise the given order stands. Small cases are written as
 * lists of names, turned into specs, ordered, and compared by name and then by address. A second
 * test orders the resolved store schema, forwards and reversed. The results are pointers into the
 * given list, so that list has to outlive them.
 */
#include "reconcile/reconciler.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "db/postgres/dialect.hpp"
#include "schema/resolved_table.hpp"

namespace {

/// A table and the tables its constraints reference, in the order it holds them.
struct TableLinks {
    std::string name;
    std::vector<std::string> references;
};

// Keeps the order of the tables and of each table's references, since the expected results depend
// on both.
std::vector<db::TableSpec> tablesOf(const std::vector<TableLinks>& links) {
    std::vector<db::TableSpec> tables;
    for (const auto& t : links) {
        db::TableSpec spec{.name = t.name};
        for (const auto& ref : t.references) {
            // With packages referencing registries this gives fk_packages_registries on
            // packages.registries_id, pointing at registries.id. The referenced table need not be
            // in the list, which the missing-table cases rely on.
            spec.foreignKeys.push_back({.name = "fk_" + t.name + "_" + ref, .table = t.name, .column = ref + "_id",
                                        .refTable = ref, .refColumn = "id"});
        }
        tables.push_back(std::move(spec));
    }
    return tables;
}

std::vector<std::string> namesOf(const std::vector<const db::TableSpec*>& ordered) {
    std::vector<std::string> names;
    for (const auto* t : ordered) names.push_back(t->name);
    return names;
}

/// Each table comes back as the first record of its name in the given list.
void expectFirstRecordOfEachName(std::span<const db::TableSpec> given, const std::vector<const db::TableSpec*>& got) {
    for (const auto* t : got) {
        // Comparing addresses catches what names can't: given t, u and a second t, the result must
        // point at index 0, not index 2.
        auto first = std::ranges::find(given, t->name, &db::TableSpec::name);
        EXPECT_EQ(t, &*first) << t->name;
    }
}

TEST(OrderByDependencies, PlacesEachTableAfterTheTablesItReferences) {
    struct Case {
        const char* what;
        std::vector<TableLinks> given;
        std::vector<std::string> ordered;
    };
    // The expected orders are those of a depth-first walk that places a table's references before
    // the table and does not enter a table twice. With d -> b, c and both of those -> a, it places
    // a, b, c, d. With a -> b -> a, it goes from a to b, finds a already entered, and places b,
    // then a.
    const Case cases[] = {
        {"nothing", {}, {}},
        {"no constraints keep the given order", {{"b", {}}, {"a", {}}, {"c", {}}}, {"b", "a", "c"}},
        {"a reference given first moves behind its table",
         {{"packages", {"registries"}}, {"registries", {}}},
         {"registries", "packages"}},
        {"a chain given backwards", {{"a", {"b"}}, {"b", {"c"}}, {"c", {}}}, {"c", "b", "a"}},
        {"references in the order the table holds them",
         {{"t", {"y", "x"}}, {"x", {}}, {"y", {}}},
         {"y", "x", "t"}},
        {"a shared dependency placed once",
         {{"d", {"b", "c"}}, {"b", {"a"}}, {"c", {"a"}}, {"a", {}}},
         {"a", "b", "c", "d"}},
        {"a reference to itself is no dependency", {{"tree", {"tree"}}, {"root", {}}}, {"tree", "root"}},
        {"a cycle ends: the first table given comes last",
         {{"a", {"b"}}, {"b", {"a"}}, {"c", {}}},
         {"b", "a", "c"}},
        {"a longer cycle", {{"a", {"b"}}, {"b", {"c"}}, {"c", {"a"}}}, {"c", "b", "a"}},
        {"a table not in the list is placed but not returned",
         {{"packages", {"registries"}}, {"audit_log", {}}},
         {"packages", "audit_log"}},
        {"a missing table's place is kept by whoever references it",
         {{"a", {"missing"}}, {"b", {"missing"}}},
         {"a", "b"}},
        {"a second record of the same table is skipped, with its references",
         {{"t", {}}, {"u", {}}, {"t", {"u"}}},
         {"t", "u"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto tables = tablesOf(c.given);
        const auto ordered = reconcile::SchemaReconciler::OrderByDependencies(tables);
        EXPECT_EQ(namesOf(ordered), c.ordered);
        expectFirstRecordOfEachName(tables, ordered);
    }
}

// The migration's own order already has each table after those it references; reversed, the tables
// that reference others move behind them.
TEST(OrderByDependencies, TheStoreTables) {
    const auto store = schema::resolveAllTables(db::postgres::dialect(), {});
    const std::vector<std::string> migrationOrder = {
        "registries",          "packages",         "package_metadata",      "scan_results",
        "vulnerabilities",     "package_vulnerabilities", "cve_bypasses",   "download_events",
        "download_stats_hourly", "download_stats_daily",  "audit_log",
    };
    EXPECT_EQ(namesOf(reconcile::SchemaReconciler::OrderByDependencies(store)), migrationOrder);

    // The reversed copy holds its own specs, so the pointers returned for it refer to this vector
    // and not to store.
    const std::vector<db::TableSpec> reversed(store.rbegin(), store.rend());
    // The tables from audit_log to cve_bypasses hold no foreign keys and keep their reversed
    // places. Then package_vulnerabilities pulls in packages, which pulls in registries, and after
    // them vulnerabilities; scan_results and package_metadata find packages already placed.
    EXPECT_EQ(namesOf(reconcile::SchemaReconciler::OrderByDependencies(reversed)),
              (std::vector<std::string>{"audit_log", "download_stats_daily", "download_stats_hourly",
                                        "download_events", "cve_bypasses", "registries", "packages",
                                        "vulnerabilities", "package_vulnerabilities", "scan_results",
                                        "package_metadata"}));
}

}  // namespace
