/*
 * Checks the indexes and foreign keys derived from the table models. Index memberships declared on
 * columns are grouped into index definitions, and links between models become foreign keys, which
 * heldBy and dependencies then query by table. Most expectations are full listings of the shared
 * models, where order counts as much as content. Small hand-made models cover what those listings
 * don't single out: priorities within an index, generated names, and two links between the same
 * pair of tables.
 */
#include "schema/indexes_and_keys.hpp"

#include <gtest/gtest.h>

#include "schema/models.hpp"

// Owners list their items by owner_id; an item's owner is covered by that link, its buyer is not.
namespace linked {

using enum schema::LogicalType;
using enum schema::RelationKind;

// The two models point at each other through their links, so both must be declared before either
// link array can take an address. The extern also gives these const objects external linkage,
// which the definitions below then keep.
extern const schema::TableModel Owners;
extern const schema::TableModel Items;

constexpr schema::ColumnDef kOwnerColumns[] = {
    {.field = "ID", .type = Int64, .primaryKey = true, .autoIncrement = true},
};
constexpr schema::ColumnDef kItemColumns[] = {
    {.field = "ID", .type = Int64, .primaryKey = true, .autoIncrement = true},
    {.field = "OwnerID", .type = Int64},
    {.field = "BuyerID", .type = Int64},
};
// In a one-to-many link the foreignKey field belongs to the target: OwnerID is a column of Items,
// and ID is the column of Owners it refers to.
constexpr schema::Relation kOwnerLinks[] = {
    {.field = "Items", .kind = OneToMany, .target = &Items, .foreignKey = "OwnerID", .references = "ID",
     .onUpdate = "CASCADE", .onDelete = "CASCADE"},
};
// In a many-to-one link the foreignKey field belongs to the model that declares the link. Owner
// describes the same columns as the Items link above from the other side; Buyer has no such
// counterpart. Buyer's RESTRICT also sets its key apart from the CASCADE one in the expected
// output.
constexpr schema::Relation kItemLinks[] = {
    {.field = "Owner", .kind = ManyToOne, .target = &Owners, .foreignKey = "OwnerID", .references = "ID",
     .onUpdate = "CASCADE", .onDelete = "CASCADE"},
    {.field = "Buyer", .kind = ManyToOne, .target = &Owners, .foreignKey = "BuyerID", .references = "ID",
     .onUpdate = "CASCADE", .onDelete = "RESTRICT"},
};
// With constinit the models must be initialized at compile time, so their links to each other
// can't depend on the order of run-time initialization.
constinit const schema::TableModel Owners{"owners", kOwnerColumns, kOwnerLinks};
constinit const schema::TableModel Items{"items", kItemColumns, kItemLinks};

}  // namespace linked

namespace {

struct IndexRow {
    std::string_view table, name;
    bool unique;
    std::string_view columns;  // joined by ","
};

// Short names keep the unique flag readable as one column of the table below.
constexpr bool U = true;
constexpr bool N = false;

// The order is part of the expectation: tables as allModels gives them, then the indexes of each
// table as buildIndexes gives them. A new index therefore needs its row at the matching position,
// not just at the end. Names such as idx_packages_deleted_at fit the generated pattern of idx_,
// table and column, whereas idx_package_name, with its singular, does not.
constexpr IndexRow kIndexes[] = {
    {"registries", "idx_registry_name", U, "name"},
    {"registries", "idx_registry_enabled", N, "enabled"},
    {"registries", "idx_registries_deleted_at", N, "deleted_at"},
    {"packages", "idx_package_registry_name_version", N, "registry_id,name,version"},
    {"packages", "idx_package_name", N, "name"},
    {"packages", "idx_package_storage_key", U, "storage_key"},
    {"packages", "idx_package_size", N, "size"},
    {"packages", "idx_package_md5", N, "checksum_md5"},
    {"packages", "idx_package_sha256", N, "checksum_sha256"},
    {"packages", "idx_package_cached_at", N, "cached_at"},
    {"packages", "idx_package_last_accessed", N, "last_accessed"},
    {"packages", "idx_package_expires_at", N, "expires_at"},
    {"packages", "idx_package_access_count", N, "access_count"},
    {"packages", "idx_package_security_scanned", N, "security_scanned"},
    {"packages", "idx_package_last_scanned", N, "last_scanned_at"},
    {"packages", "idx_package_vuln_count", N, "vulnerability_count"},
    {"packages", "idx_package_severity", N, "highest_severity"},
    {"packages", "idx_package_requires_auth", N, "requires_auth"},
    {"packages", "idx_package_auth_provider", N, "auth_provider"},
    {"packages", "idx_packages_deleted_at", N, "deleted_at"},
    {"package_metadata", "idx_metadata_author", N, "author"},
    {"package_metadata", "idx_metadata_license", N, "license"},
    {"package_metadata", "idx_package_metadata_deleted_at", N, "deleted_at"},
    {"scan_results", "idx_scan_package_scanner", N, "package_id,scanner"},
    {"scan_results", "idx_scan_scanner", N, "scanner"},
    {"scan_results", "idx_scan_scanned_at", N, "scanned_at"},
    {"scan_results", "idx_scan_status", N, "status"},
    {"scan_results", "idx_scan_vuln_count", N, "vuln_count"},
    {"scan_results", "idx_scan_results_deleted_at", N, "deleted_at"},
    {"vulnerabilities", "idx_vuln_cve_id", U, "cve_id"},
    {"vulnerabilities", "idx_vuln_severity", N, "severity"},
    {"vulnerabilities", "idx_vuln_cvss", N, "cvss"},
    {"vulnerabilities", "idx_vuln_published", N, "published_at"},
    {"vulnerabilities", "idx_vulnerabilities_deleted_at", N, "deleted_at"},
    {"package_vulnerabilities", "idx_pkg_vuln_package", N, "package_id"},
    {"package_vulnerabilities", "idx_pkg_vuln_composite", N, "package_id,vulnerability_id"},
    {"package_vulnerabilities", "idx_pkg_vuln_vuln", N, "vulnerability_id"},
    {"package_vulnerabilities", "idx_pkg_vuln_scanner", N, "scanner"},
    {"package_vulnerabilities", "idx_pkg_vuln_detected", N, "detected_at"},
    {"package_vulnerabilities", "idx_pkg_vuln_bypassed", N, "bypassed"},
    {"package_vulnerabilities", "idx_pkg_vuln_bypass_id", N, "bypass_id"},
    {"package_vulnerabilities", "idx_package_vulnerabilities_deleted_at", N, "deleted_at"},
    {"cve_bypasses", "idx_bypass_type", N, "type"},
    {"cve_bypasses", "idx_bypass_target", N, "target"},
    {"cve_bypasses", "idx_bypass_created_by", N, "created_by"},
    {"cve_bypasses", "idx_bypass_expires_at", N, "expires_at"},
    {"cve_bypasses", "idx_bypass_active", N, "active"},
    {"cve_bypasses", "idx_bypass_last_used", N, "last_used_at"},
    {"cve_bypasses", "idx_bypass_registry", N, "registry_id"},
    {"cve_bypasses", "idx_bypass_package", N, "package_id"},
    {"cve_bypasses", "idx_cve_bypasses_deleted_at", N, "deleted_at"},
    {"download_events", "idx_download_package", N, "package_id,downloaded_at"},
    {"download_events", "idx_download_registry", N, "registry_id"},
    {"download_events", "idx_download_time", N, "downloaded_at"},
    {"download_events", "idx_download_ip", N, "ip_address"},
    {"download_events", "idx_download_user", N, "username"},
    {"download_stats_hourly", "idx_stats_hourly_composite", N, "registry_id,time_bucket"},
    {"download_stats_hourly", "idx_stats_hourly_package", N, "package_id"},
    {"download_stats_daily", "idx_stats_daily_composite", N, "registry_id,time_bucket"},
    {"download_stats_daily", "idx_stats_daily_package", N, "package_id"},
    {"audit_log", "idx_audit_entity_type", N, "entity_type"},
    {"audit_log", "idx_audit_entity_id", N, "entity_id"},
    {"audit_log", "idx_audit_action", N, "action"},
    {"audit_log", "idx_audit_username", N, "username"},
    {"audit_log", "idx_audit_timestamp", N, "timestamp"},
};

// An empty list gives an empty string, which is how the holder table below writes "no keys" and
// "no dependencies".
std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : ",") + p;
    return out;
}

// Puts a whole key on one line, so that comparing two lists checks names, columns, actions and
// order at once, and a failure prints readable text.
std::vector<std::string> described(const std::vector<schema::ForeignKeyDef>& keys) {
    std::vector<std::string> out;
    for (const auto& k : keys) {
        out.push_back(k.name + ": " + k.table + "(" + k.column + ") -> " + k.refTable + "(" + k.refColumn +
                      ") ON DELETE " + k.onDelete + " ON UPDATE " + k.onUpdate);
    }
    return out;
}

TEST(IndexesAndKeys, IndexesOfEveryTableInOrder) {
    // Owns its strings, unlike IndexRow, because the index definitions they are copied from are
    // gone once the inner loop ends.
    struct Row {
        std::string table, name;
        bool unique;
        std::string columns;
    };
    // The same rows are expected under both limits, so no index name in these models may depend on
    // which of the two is passed.
    for (std::size_t limit : {std::size_t{63}, std::size_t{64}}) {
        std::vector<Row> got;
        for (const schema::TableModel* model : schema::allModels()) {
            for (const auto& index : schema::buildIndexes(*model, limit)) {
                got.push_back({std::string(model->TableName()), index.name, index.unique, joined(index.columns)});
            }
        }
        // Must be an ASSERT: it ends the test on a size mismatch, and the loop below uses
        // positions of got to read kIndexes.
        ASSERT_EQ(got.size(), std::size(kIndexes));
        for (std::size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(kIndexes[i].name);
            EXPECT_EQ(got[i].table, kIndexes[i].table);
            EXPECT_EQ(got[i].name, kIndexes[i].name);
            EXPECT_EQ(got[i].unique, kIndexes[i].unique);
            EXPECT_EQ(got[i].columns, kIndexes[i].columns);
        }
    }
}

TEST(IndexesAndKeys, GroupsMembershipsByNameAndPriority) {
    using schema::inIndex;
    using schema::inUniqueIndex;
    // "b" joins first but sorts after "c" and "a", which tie and keep their joining order; one unique
    // membership makes the whole index unique.
    constexpr schema::ColumnDef kColumns[] = {
        {.field = "B", .indexes = {inIndex("idx_multi", 5), inIndex()}},
        {.field = "C", .indexes = {inIndex("idx_multi", 1)}},
        {.field = "A", .indexes = {inIndex("idx_multi", 1)}},
        {.field = "D", .indexes = {inUniqueIndex("idx_multi")}},
    };
    // The dot in the table name is there for the generated index name, which has to replace it.
    const schema::TableModel model{"t.x", kColumns};
    const auto indexes = schema::buildIndexes(model, 63);
    // B joins two indexes, and they come out in the order in which it joins them: idx_multi first,
    // then the unnamed one.
    ASSERT_EQ(indexes.size(), 2u);
    EXPECT_EQ(indexes[0].name, "idx_multi");
    EXPECT_TRUE(indexes[0].unique);
    // The priorities are C 1, A 1 and B 5, which gives c, a, b. D states no priority and still
    // lands after B, so leaving it out must not place a column ahead of one with priority 5. D
    // also brings the unique flag checked above, though it is the last to join.
    EXPECT_EQ(joined(indexes[0].columns), "c,a,b,d");
    // A membership without a name gets idx_, the table and the column: "t.x" and "b" give
    // idx_t_x_b. It stays non-unique, since the unique membership of D counts only for idx_multi.
    EXPECT_EQ(indexes[1].name, "idx_t_x_b");
    EXPECT_FALSE(indexes[1].unique);
    EXPECT_EQ(joined(indexes[1].columns), "b");
}

TEST(IndexesAndKeys, ForeignKeysFromLinks) {
    // A key is named after the table that declares the link, which need not be the one holding the
    // column: fk_packages_metadata sits on package_metadata. The keys from the links of packages
    // come first, then the one declared by package_vulnerabilities.
    const std::vector<std::string> expected = {
        "fk_packages_registry: packages(registry_id) -> registries(id) ON DELETE RESTRICT ON UPDATE CASCADE",
        "fk_packages_metadata: package_metadata(package_id) -> packages(id) ON DELETE CASCADE ON UPDATE CASCADE",
        "fk_packages_scan_results: scan_results(package_id) -> packages(id) ON DELETE CASCADE ON UPDATE CASCADE",
        "fk_packages_vulnerabilities: package_vulnerabilities(package_id) -> packages(id) "
        "ON DELETE CASCADE ON UPDATE CASCADE",
        "fk_package_vulnerabilities_vulnerability: package_vulnerabilities(vulnerability_id) -> vulnerabilities(id) "
        "ON DELETE CASCADE ON UPDATE CASCADE",
    };
    // Keys are built from all models together, not one by one, since a link in one model can
    // produce a key on the table of another.
    for (std::size_t limit : {std::size_t{63}, std::size_t{64}}) {
        EXPECT_EQ(described(schema::buildForeignKeys(schema::allModels(), limit)), expected);
    }
}

TEST(IndexesAndKeys, ManyToOneIsCoveredOnlyByLinkBackOverSameColumns) {
    const schema::TableModel* models[] = {&linked::Owners, &linked::Items};
    // Owners.Items yields the key on owner_id, so Items.Owner over the same columns must not add a
    // second one, such as fk_items_owner. Buyer also targets Owners, but through buyer_id, so it
    // keeps its own key. Matching links by table pair alone would lose it.
    const std::vector<std::string> expected = {
        "fk_owners_items: items(owner_id) -> owners(id) ON DELETE CASCADE ON UPDATE CASCADE",
        "fk_items_buyer: items(buyer_id) -> owners(id) ON DELETE RESTRICT ON UPDATE CASCADE",
    };
    EXPECT_EQ(described(schema::buildForeignKeys(models, 64)), expected);
}

// One table with the names of the keys it holds and of the tables those keys refer to, both in the
// order expected from the lookups.
struct HolderCase {
    std::string_view table, held, dependsOn;  // names joined by ","
};

TEST(IndexesAndKeys, HoldersAndDependencies) {
    // Holding is decided by the table a key sits on, not by its name: three keys named
    // fk_packages_ belong to other tables. A column alone makes no dependency either:
    // download_events has registry_id and package_id, yet holds no key.
    const HolderCase cases[] = {
        {"registries", "", ""},
        {"packages", "fk_packages_registry", "registries"},
        {"package_metadata", "fk_packages_metadata", "packages"},
        {"scan_results", "fk_packages_scan_results", "packages"},
        {"vulnerabilities", "", ""},
        {"package_vulnerabilities", "fk_packages_vulnerabilities,fk_package_vulnerabilities_vulnerability",
         "packages,vulnerabilities"},
        {"cve_bypasses", "", ""},
        {"download_events", "", ""},
        {"download_stats_hourly", "", ""},
        {"download_stats_daily", "", ""},
        {"audit_log", "", ""},
    };
    const auto keys = schema::buildForeignKeys(schema::allModels(), 63);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        std::vector<std::string> names;
        for (const auto& key : schema::heldBy(keys, c.table)) names.push_back(key.name);
        EXPECT_EQ(joined(names), c.held);
        // Dependencies run from the holder to the table referred to. So vulnerabilities has none,
        // although package_vulnerabilities refers to it, while package_vulnerabilities lists
        // packages before vulnerabilities, in the order of its keys.
        EXPECT_EQ(joined(schema::dependencies(keys, c.table)), c.dependsOn);
    }
}

TEST(IndexesAndKeys, OwnUniqueIndexMarksSingleColumnUniqueIndexes) {
    const auto registries = schema::buildIndexes(schema::RegistryModel, 63);
    EXPECT_EQ(schema::ownUniqueIndex(registries, "name"), "idx_registry_name");
    // The column has an index of its own, but not a unique one, so there is no name to return.
    EXPECT_EQ(schema::ownUniqueIndex(registries, "enabled"), std::nullopt);
    const auto packages = schema::buildIndexes(schema::PackageModel, 63);
    EXPECT_EQ(schema::ownUniqueIndex(packages, "storage_key"), "idx_package_storage_key");
    // In packages, name is in idx_package_name and in the three-column
    // idx_package_registry_name_version; neither is unique, so the result is empty.
    EXPECT_EQ(schema::ownUniqueIndex(packages, "name"), std::nullopt);
    const auto vulnerabilities = schema::buildIndexes(schema::VulnerabilityModel, 63);
    EXPECT_EQ(schema::ownUniqueIndex(vulnerabilities, "cve_id"), "idx_vuln_cve_id");

    // A unique index over two columns marks neither.
    const std::vector<schema::IndexDef> pair = {{"idx_pair", true, {"a", "b"}}};
    // Uniqueness of the pair says nothing about a by itself: the rows (1, 2) and (1, 3) satisfy
    // idx_pair and repeat a.
    EXPECT_EQ(schema::ownUniqueIndex(pair, "a"), std::nullopt);
}

}  // namespace
