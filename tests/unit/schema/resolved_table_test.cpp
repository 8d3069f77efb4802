/*
 * Checks what a model becomes once a dialect and a server version are applied to it: column types
 * and definitions, indexes, keys and foreign keys. One test compares a whole table column by
 * column, another looks at foreign keys and key columns on SQLite and PostgreSQL, and the last
 * resolves all tables at once to pin their order and totals. A change to a model therefore shows
 * up here as a changed count or text.
 */
#include "schema/resolved_table.hpp"

#include <gtest/gtest.h>

#include "db/mysql/dialect.hpp"
#include "db/postgres/dialect.hpp"
#include "db/sqlite/dialect.hpp"
#include "schema/models.hpp"

namespace {

// The expected form of one resolved column. declaredType is the bare type, while definition adds
// the NOT NULL and DEFAULT clauses, so varchar(50) becomes varchar(50) NOT NULL.
struct ColumnRow {
    std::string_view name, declaredType, definition;
    db::ValueKind kind;
    bool notNull;
    std::optional<std::string> defaultValue;
    int size;
    bool primaryKey, autoIncrement, uniqueIndex;
    std::string_view uniqueIndexName;
};

TEST(ResolvedTable, RegistriesOnMysql) {
    db::ServerInfo server;
    // The version affects the types: this server gets datetime(3), whereas the 5.5.62 server in
    // the last test gets plain datetime.
    server.version = "8.0.36";
    const auto table = schema::resolveTable(schema::RegistryModel, db::mysql::dialect(), server);
    using enum db::ValueKind;
    // The rows follow column order, since the loop compares by position. The id is a primary key
    // yet has notNull false and no NOT NULL text, and deleted_at carries an explicit NULL in its
    // declared type.
    const ColumnRow expected[] = {
        {"id", "int AUTO_INCREMENT", "int AUTO_INCREMENT", Integer, false, {}, 0, true, true, false, ""},
        {"name", "varchar(50)", "varchar(50) NOT NULL", Text, true, {}, 50, false, false, true, "idx_registry_name"},
        {"display_name", "varchar(100)", "varchar(100) NOT NULL", Text, true, {}, 100, false, false, false, ""},
        {"upstream_url", "varchar(512)", "varchar(512) NOT NULL", Text, true, {}, 512, false, false, false, ""},
        {"enabled", "boolean", "boolean NOT NULL DEFAULT true", Boolean, true, "true", 0, false, false, false, ""},
        {"scan_by_default", "boolean", "boolean NOT NULL DEFAULT true", Boolean, true, "true", 0, false, false, false,
         ""},
        {"created_at", "datetime(3)", "datetime(3) NOT NULL", Time, true, {}, 0, false, false, false, ""},
        {"updated_at", "datetime(3)", "datetime(3) NOT NULL", Time, true, {}, 0, false, false, false, ""},
        {"deleted_at", "datetime(3) NULL", "datetime(3) NULL", Time, false, {}, 0, false, false, false, ""},
    };
    EXPECT_EQ(table.name, "registries");
    // The loop indexes both lists with one counter, so a differing length has to stop the test
    // first.
    ASSERT_EQ(table.columns.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const auto& got = table.columns[i];
        const auto& want = expected[i];
        SCOPED_TRACE(want.name);
        EXPECT_EQ(got.name, want.name);
        EXPECT_EQ(got.declaredType, want.declaredType);
        EXPECT_EQ(got.definition, want.definition);
        EXPECT_EQ(got.kind, want.kind);
        EXPECT_EQ(got.notNull, want.notNull);
        EXPECT_EQ(got.defaultValue, want.defaultValue);
        EXPECT_EQ(got.size, want.size);
        EXPECT_EQ(got.primaryKey, want.primaryKey);
        EXPECT_EQ(got.autoIncrement, want.autoIncrement);
        EXPECT_EQ(got.uniqueIndex, want.uniqueIndex);
        EXPECT_EQ(got.uniqueIndexName, want.uniqueIndexName);
        // The constraint name is filled in for each column, including those without a unique
        // index.
        EXPECT_EQ(got.uniqueConstraintName, "uni_registries_" + std::string(want.name));
    }
    EXPECT_EQ(table.primaryKey, std::vector<std::string>{"id"});
    ASSERT_EQ(table.indexes.size(), 3u);
    EXPECT_EQ(table.indexes[0].name, "idx_registry_name");
    EXPECT_TRUE(table.indexes[0].unique);
    EXPECT_EQ(table.indexes[2].name, "idx_registries_deleted_at");
    EXPECT_EQ(table.indexes[2].columns, std::vector<std::string>{"deleted_at"});
    EXPECT_TRUE(table.foreignKeys.empty());
}

TEST(ResolvedTable, HeldConstraintsAndKeys) {
    const auto metadata = schema::resolveTable(schema::PackageMetadataModel, db::sqlite::dialect(), {});
    EXPECT_EQ(metadata.primaryKey, std::vector<std::string>{"package_id"});
    EXPECT_EQ(metadata.columns[0].declaredType, "integer PRIMARY KEY AUTOINCREMENT");
    // SQLite spells the key inside the type itself, so NOT NULL comes after PRIMARY KEY
    // AUTOINCREMENT.
    EXPECT_EQ(metadata.columns[0].definition, "integer PRIMARY KEY AUTOINCREMENT NOT NULL");
    EXPECT_TRUE(metadata.columns[0].autoIncrement);
    EXPECT_EQ(metadata.columns[7].name, "raw_metadata");
    // This column has no value kind, and an insert that leaves it out writes null for it.
    EXPECT_EQ(metadata.columns[7].kind, db::ValueKind::None);
    ASSERT_EQ(metadata.foreignKeys.size(), 1u);
    const auto& fk = metadata.foreignKeys[0];
    // The name begins with packages, the table referred to, although package_metadata is the table
    // that holds the key.
    EXPECT_EQ(fk.name, "fk_packages_metadata");
    EXPECT_EQ(fk.table, "package_metadata");
    EXPECT_EQ(fk.column, "package_id");
    EXPECT_EQ(fk.refTable, "packages");
    EXPECT_EQ(fk.refColumn, "id");
    EXPECT_EQ(fk.onDelete, "CASCADE");
    EXPECT_EQ(fk.onUpdate, "CASCADE");

    const auto packages = schema::resolveTable(schema::PackageModel, db::postgres::dialect(), {});
    ASSERT_EQ(packages.foreignKeys.size(), 1u);
    EXPECT_EQ(packages.foreignKeys[0].name, "fk_packages_registry");
    EXPECT_EQ(packages.foreignKeys[0].onDelete, "RESTRICT");
    EXPECT_EQ(packages.indexes.size(), 17u);
}

// The order matters for creating tables: package_metadata has a foreign key to packages, so
// packages has to exist before it.
TEST(ResolvedTable, AllElevenInMigrationOrder) {
    db::ServerInfo old;
    old.version = "5.5.62";
    const auto tables = schema::resolveAllTables(db::mysql::dialect(), old);
    std::vector<std::string> names;
    std::size_t indexes = 0, keys = 0;
    for (const auto& t : tables) {
        names.push_back(t.name);
        indexes += t.indexes.size();
        keys += t.foreignKeys.size();
    }
    const std::vector<std::string> expected = {
        "registries",      "packages",       "package_metadata", "scan_results",          "vulnerabilities",
        "package_vulnerabilities", "cve_bypasses", "download_events", "download_stats_hourly",
        "download_stats_daily", "audit_log",
    };
    EXPECT_EQ(names, expected);
    // The totals run over all tables, so one index or foreign key added to or dropped from a model
    // changes them.
    EXPECT_EQ(indexes, 65u);
    EXPECT_EQ(keys, 5u);
    EXPECT_EQ(tables[10].columns[5].definition, "datetime NOT NULL");  // audit_log.timestamp
}

}  // namespace
