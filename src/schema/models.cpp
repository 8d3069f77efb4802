/*
 * Describes the database schema as constant data: an array of columns per table, for some tables
 * an array of links, and a TableModel that joins them to the table's name. No SQL is written here;
 * column definitions, indexes and foreign keys are derived from these entries elsewhere in the
 * namespace. Links refer to other models by address, which lets packages and scan results point at
 * each other. allModels lists the tables so that each follows those it references.
 */
#include "schema/models.hpp"

#include <array>

namespace schema {
namespace {

using enum LogicalType;
using enum RelationKind;

// The actions are copied into the constraint as they stand. With CASCADE the holding rows follow a
// change or deletion of the referenced row; with RESTRICT a referenced row cannot be deleted while
// others point at it.
constexpr std::string_view kCascade = "CASCADE";
constexpr std::string_view kRestrict = "RESTRICT";

// Tables that include these columns get soft delete, because buildFirstWhere adds its IS NULL test
// wherever it finds the deleted-at field. The index is left unnamed since the entry is shared:
// buildIndexes then generates a name from each table's own name, where a fixed one would repeat
// across tables.
constexpr auto kBaseModel = std::to_array<ColumnDef>({
    {.field = kCreatedAtField, .type = Time, .notNull = true},
    {.field = kUpdatedAtField, .type = Time, .notNull = true},
    {.field = kDeletedAtField, .type = Time, .optional = true, .indexes = {inIndex()}},
});

// The key of registries. The RegistryID columns below are Int32 to match it, so its width cannot
// change alone. Neither key constant sets notNull, so columnDefinition adds no NOT NULL to them.
constexpr ColumnDef kKey32{.field = "ID", .type = Int32, .primaryKey = true, .autoIncrement = true};
// The 64-bit key; columns that reference it, such as PackageID and VulnerabilityID, are Int64 for
// the same reason.
constexpr ColumnDef kKey64{.field = "ID", .type = Int64, .primaryKey = true, .autoIncrement = true};

// Name forms a unique index by itself, so ownUniqueIndex returns idx_registry_name for its column.
// A default follows the type and the NOT NULL: Enabled ends in " NOT NULL DEFAULT true".
constexpr auto kRegistryColumns = concat(std::to_array<ColumnDef>({
    kKey32,
    {.field = "Name", .type = String, .size = 50, .notNull = true, .indexes = {inUniqueIndex("idx_registry_name")}},
    {.field = "DisplayName", .type = String, .size = 100, .notNull = true},
    {.field = "UpstreamURL", .type = String, .size = 512, .notNull = true},
    {.field = "Enabled", .type = Boolean, .notNull = true, .defaultValue = kDefaultTrue, .indexes = {inIndex("idx_registry_enabled")}},
    {.field = "ScanByDefault", .type = Boolean, .notNull = true, .defaultValue = kDefaultTrue},
}), kBaseModel);

// The three columns that share idx_package_registry_name_version are ordered by the numbers 1, 2
// and 3: registry, name, version. That order serves searches by registry, or by registry and name,
// but not by name alone, which idx_package_name covers. The composite index is not unique; besides
// the primary key, only StorageKey is kept unique. Columns without notNull, such as the checksums,
// accept NULL.
constexpr auto kPackageColumns = concat(std::to_array<ColumnDef>({
    kKey64,
    {.field = "RegistryID", .type = Int32, .notNull = true, .indexes = {inIndex("idx_package_registry_name_version", 1)}},
    {.field = "Name", .type = String, .size = 255, .notNull = true, .indexes = {inIndex("idx_package_registry_name_version", 2), inIndex("idx_package_name")}},
    {.field = "Version", .type = String, .size = 100, .notNull = true, .indexes = {inIndex("idx_package_registry_name_version", 3)}},
    {.field = "StorageKey", .type = String, .size = 512, .notNull = true, .indexes = {inUniqueIndex("idx_package_storage_key")}},
    {.field = "Size", .type = Int64, .notNull = true, .indexes = {inIndex("idx_package_size")}},
    {.field = "ChecksumMD5", .type = String, .size = 32, .indexes = {inIndex("idx_package_md5")}},
    {.field = "ChecksumSHA256", .type = String, .size = 64, .indexes = {inIndex("idx_package_sha256")}},
    {.field = "UpstreamURL", .type = String, .size = 1024},
    {.field = "CachedAt", .type = Time, .notNull = true, .indexes = {inIndex("idx_package_cached_at")}},
    {.field = "LastAccessed", .type = Time, .notNull = true, .indexes = {inIndex("idx_package_last_accessed")}},
    {.field = "ExpiresAt", .type = Time, .optional = true, .indexes = {inIndex("idx_package_expires_at")}},
    {.field = "AccessCount", .type = Int64, .notNull = true, .defaultValue = kDefaultZero, .indexes = {inIndex("idx_package_access_count")}},
    {.field = "SecurityScanned", .type = Boolean, .notNull = true, .defaultValue = kDefaultFalse, .indexes = {inIndex("idx_package_security_scanned")}},
    {.field = "LastScannedAt", .type = Time, .optional = true, .indexes = {inIndex("idx_package_last_scanned")}},
    {.field = "VulnerabilityCount", .type = Int64, .notNull = true, .defaultValue = kDefaultZero, .indexes = {inIndex("idx_package_vuln_count")}},
    {.field = "HighestSeverity", .type = String, .size = 20, .indexes = {inIndex("idx_package_severity")}},
    {.field = "RequiresAuth", .type = Boolean, .notNull = true, .defaultValue = kDefaultFalse, .indexes = {inIndex("idx_package_requires_auth")}},
    {.field = "AuthProvider", .type = String, .size = 50, .indexes = {inIndex("idx_package_auth_provider")}},
}), kBaseModel);

// Yields four constraints. Registry is many-to-one, so packages holds that key, and RESTRICT
// blocks deleting a registry that still has packages. For the other three the target table holds
// PackageID, and deleting a package row deletes its metadata, scan results and vulnerability
// links. That applies to a real DELETE; setting deleted_at is an update and sets off no cascade.
constexpr auto kPackageRelations = std::to_array<Relation>({
    {.field = "Registry", .kind = ManyToOne, .target = &RegistryModel, .foreignKey = "RegistryID", .references = "ID", .onUpdate = kCascade, .onDelete = kRestrict},
    {.field = "Metadata", .kind = OneToOne, .target = &PackageMetadataModel, .foreignKey = "PackageID", .references = "ID", .onUpdate = kCascade, .onDelete = kCascade},
    {.field = "ScanResults", .kind = OneToMany, .target = &ScanResultModel, .foreignKey = "PackageID", .references = "ID", .onUpdate = kCascade, .onDelete = kCascade},
    {.field = "Vulnerabilities", .kind = OneToMany, .target = &PackageVulnerabilityModel, .foreignKey = "PackageID", .references = "ID", .onUpdate = kCascade, .onDelete = kCascade},
});

// PackageID is the primary key without an auto-increment mark: the key rule makes it one anyway.
constexpr auto kPackageMetadataColumns = concat(std::to_array<ColumnDef>({
    {.field = "PackageID", .type = Int64, .notNull = true, .primaryKey = true},
    {.field = "Author", .type = String, .size = 255, .indexes = {inIndex("idx_metadata_author")}},
    {.field = "License", .type = String, .size = 100, .indexes = {inIndex("idx_metadata_license")}},
    {.field = "Homepage", .type = String, .size = 512},
    {.field = "Repository", .type = String, .size = 512},
    {.field = "Description", .type = Text},
    {.field = "Keywords", .type = JsonList},
    {.field = "RawMetadata", .type = JsonObject},
}), kBaseModel);

// Scanner is second in idx_scan_package_scanner, which helps only when the package is known too,
// so it also has an index of its own. The counters default to 0, so an insert that leaves them out
// still satisfies NOT NULL.
constexpr auto kScanResultColumns = concat(std::to_array<ColumnDef>({
    kKey64,
    {.field = "PackageID", .type = Int64, .notNull = true, .indexes = {inIndex("idx_scan_package_scanner", 1)}},
    {.field = "Scanner", .type = String, .size = 50, .notNull = true, .indexes = {inIndex("idx_scan_package_scanner", 2), inIndex("idx_scan_scanner")}},
    {.field = "ScannedAt", .type = Time, .notNull = true, .indexes = {inIndex("idx_scan_scanned_at")}},
    {.field = "Status", .type = String, .size = 20, .notNull = true, .indexes = {inIndex("idx_scan_status")}},
    {.field = "VulnCount", .type = Int64, .notNull = true, .defaultValue = kDefaultZero, .indexes = {inIndex("idx_scan_vuln_count")}},
    {.field = "CriticalCount", .type = Int64, .notNull = true, .defaultValue = kDefaultZero},
    {.field = "HighCount", .type = Int64, .notNull = true, .defaultValue = kDefaultZero},
    {.field = "MediumCount", .type = Int64, .notNull = true, .defaultValue = kDefaultZero},
    {.field = "LowCount", .type = Int64, .notNull = true, .defaultValue = kDefaultZero},
    {.field = "ScanDuration", .type = Int64, .notNull = true, .defaultValue = kDefaultZero},
    {.field = "Details", .type = JsonObject},
}), kBaseModel);

// Adds no constraint while PackageModel links back through ScanResults with the same key pair. The
// constraint then takes its name and actions from that link, so a change to the actions here alone
// has no effect.
constexpr auto kScanResultRelations = std::to_array<Relation>({
    {.field = "Package", .kind = ManyToOne, .target = &PackageModel, .foreignKey = "PackageID", .references = "ID", .onUpdate = kCascade, .onDelete = kCascade},
});

// CVEID is unique, so a vulnerability is stored once and tied to packages through
// package_vulnerabilities. CVSS lacks notNull and may therefore be NULL, which differs from a
// score of 0.
constexpr auto kVulnerabilityColumns = concat(std::to_array<ColumnDef>({
    kKey64,
    {.field = "CVEID", .type = String, .size = 50, .notNull = true, .indexes = {inUniqueIndex("idx_vuln_cve_id")}},
    {.field = "Title", .type = String, .size = 512, .notNull = true},
    {.field = "Description", .type = Text},
    {.field = "Severity", .type = String, .size = 20, .notNull = true, .indexes = {inIndex("idx_vuln_severity")}},
    {.field = "CVSS", .type = Float32, .indexes = {inIndex("idx_vuln_cvss")}},
    {.field = "PublishedAt", .type = Time, .notNull = true, .indexes = {inIndex("idx_vuln_published")}},
    {.field = "FixedVersion", .type = String, .size = 100},
    {.field = "References", .type = JsonList},
}), kBaseModel);

// Ties packages to vulnerabilities, one row per finding. The composite index is not unique, so the
// same pair may appear more than once, for example from two scanners. BypassID has an index but no
// link, so the database does not check that the bypass exists.
constexpr auto kPackageVulnerabilityColumns = concat(std::to_array<ColumnDef>({
    kKey64,
    {.field = "PackageID", .type = Int64, .notNull = true, .indexes = {inIndex("idx_pkg_vuln_package"), inIndex("idx_pkg_vuln_composite", 1)}},
    {.field = "VulnerabilityID", .type = Int64, .notNull = true, .indexes = {inIndex("idx_pkg_vuln_composite", 2), inIndex("idx_pkg_vuln_vuln")}},
    {.field = "Scanner", .type = String, .size = 50, .notNull = true, .indexes = {inIndex("idx_pkg_vuln_scanner")}},
    {.field = "DetectedAt", .type = Time, .notNull = true, .indexes = {inIndex("idx_pkg_vuln_detected")}},
    {.field = "Bypassed", .type = Boolean, .notNull = true, .defaultValue = kDefaultFalse, .indexes = {inIndex("idx_pkg_vuln_bypassed")}},
    {.field = "BypassID", .type = Int64, .optional = true, .indexes = {inIndex("idx_pkg_vuln_bypass_id")}},
}), kBaseModel);

// The two links end differently. Package is covered by the Vulnerabilities link of PackageModel
// and yields nothing, while VulnerabilityModel has no links, so Vulnerability yields a constraint
// held by this table. Removing a row on either side removes the findings.
constexpr auto kPackageVulnerabilityRelations = std::to_array<Relation>({
    {.field = "Package", .kind = ManyToOne, .target = &PackageModel, .foreignKey = "PackageID", .references = "ID", .onUpdate = kCascade, .onDelete = kCascade},
    {.field = "Vulnerability", .kind = ManyToOne, .target = &VulnerabilityModel, .foreignKey = "VulnerabilityID", .references = "ID", .onUpdate = kCascade, .onDelete = kCascade},
});

// RegistryID and PackageID are nullable and have no links behind them, so no constraint is made:
// deleting a package or registry neither removes a bypass nor is blocked by one.
constexpr auto kCVEBypassColumns = concat(std::to_array<ColumnDef>({
    kKey64,
    {.field = "Type", .type = String, .size = 20, .notNull = true, .indexes = {inIndex("idx_bypass_type")}},
    {.field = "Target", .type = String, .size = 512, .notNull = true, .indexes = {inIndex("idx_bypass_target")}},
    {.field = "Reason", .type = Text, .notNull = true},
    {.field = "CreatedBy", .type = String, .size = 255, .notNull = true, .indexes = {inIndex("idx_bypass_created_by")}},
    {.field = "ExpiresAt", .type = Time, .notNull = true, .indexes = {inIndex("idx_bypass_expires_at")}},
    {.field = "NotifyOnExpiry", .type = Boolean, .notNull = true, .defaultValue = kDefaultFalse},
    {.field = "Active", .type = Boolean, .notNull = true, .defaultValue = kDefaultTrue, .indexes = {inIndex("idx_bypass_active")}},
    {.field = "UsageCount", .type = Int64, .notNull = true, .defaultValue = kDefaultZero},
    {.field = "LastUsedAt", .type = Time, .optional = true, .indexes = {inIndex("idx_bypass_last_used")}},
    {.field = "RegistryID", .type = Int32, .optional = true, .indexes = {inIndex("idx_bypass_registry")}},
    {.field = "PackageID", .type = Int64, .optional = true, .indexes = {inIndex("idx_bypass_package")}},
}), kBaseModel);

// Without the base columns there is no soft delete, so buildFirstWhere sees every row. PackageID
// and RegistryID carry no constraint, so events remain after their package is deleted. The
// idx_download_package index puts the package first and the time second, which suits one package's
// downloads over a period; idx_download_time serves periods across packages.
constexpr auto kDownloadEventColumns = std::to_array<ColumnDef>({
    kKey64,
    {.field = "PackageID", .type = Int64, .notNull = true, .indexes = {inIndex("idx_download_package", 1)}},
    {.field = "RegistryID", .type = Int32, .notNull = true, .indexes = {inIndex("idx_download_registry")}},
    {.field = "DownloadedAt", .type = Time, .notNull = true, .indexes = {inIndex("idx_download_package", 2), inIndex("idx_download_time")}},
    {.field = "UserAgent", .type = String, .size = 512},
    {.field = "IPAddress", .type = String, .size = 45, .indexes = {inIndex("idx_download_ip")}},
    {.field = "Authenticated", .type = Boolean, .notNull = true, .defaultValue = kDefaultFalse},
    {.field = "Username", .type = String, .size = 255, .indexes = {inIndex("idx_download_user")}},
});

// The hourly and daily statistics share their columns; only the index names differ.
constexpr std::array<ColumnDef, 7> downloadStatsColumns(std::string_view compositeIndex, std::string_view packageIndex) {
    // The number of entries has to match the 7 in the return type, or the return does not compile.
    // The index names are passed in because some databases, PostgreSQL and SQLite among them, do
    // not allow two tables in one schema to share an index name.
    return std::to_array<ColumnDef>({
        kKey64,
        {.field = "RegistryID", .type = Int32, .notNull = true, .indexes = {inIndex(compositeIndex, 1)}},
        {.field = "PackageID", .type = Int64, .optional = true, .indexes = {inIndex(packageIndex)}},
        {.field = "TimeBucket", .type = Time, .notNull = true, .indexes = {inIndex(compositeIndex, 2)}},
        {.field = "DownloadCount", .type = Int64, .notNull = true, .defaultValue = kDefaultZero},
        {.field = "UniqueIPs", .type = Int64, .notNull = true, .defaultValue = kDefaultZero},
        {.field = "AuthDownloads", .type = Int64, .notNull = true, .defaultValue = kDefaultZero},
    });
}

constexpr auto kDownloadStatsHourlyColumns = downloadStatsColumns("idx_stats_hourly_composite", "idx_stats_hourly_package");

// The inner braces make one ColumnDef, the outer ones the array of one that concat joins to the
// shared columns. A column needed in both statistics tables belongs in downloadStatsColumns
// instead.
constexpr auto kDownloadStatsDailyColumns = concat(
    downloadStatsColumns("idx_stats_daily_composite", "idx_stats_daily_package"),
    std::to_array<ColumnDef>({{.field = "TopUserAgents", .type = JsonObject}}));

// EntityID is a plain number with no link, so an entry stays when the row it names is deleted.
// There are no base columns either: the time of an entry is its own Timestamp field, and entries
// have no soft delete.
constexpr auto kAuditLogColumns = std::to_array<ColumnDef>({
    kKey64,
    {.field = "EntityType", .type = String, .size = 50, .notNull = true, .indexes = {inIndex("idx_audit_entity_type")}},
    {.field = "EntityID", .type = Int64, .notNull = true, .indexes = {inIndex("idx_audit_entity_id")}},
    {.field = "Action", .type = String, .size = 20, .notNull = true, .indexes = {inIndex("idx_audit_action")}},
    {.field = "Username", .type = String, .size = 255, .notNull = true, .indexes = {inIndex("idx_audit_username")}},
    {.field = "Timestamp", .type = Time, .notNull = true, .indexes = {inIndex("idx_audit_timestamp")}},
    {.field = "Changes", .type = JsonObject},
    {.field = "IPAddress", .type = String, .size = 45},
    {.field = "UserAgent", .type = String, .size = 512},
});

}  // namespace

// constinit requires initialisation at compile time, so code that runs during static
// initialisation can already use the models. A model's address is its identity: links,
// coveredByLinkBack and the duplicate check in buildForeignKeys compare pointers, so a copy would
// count as another table.
constinit const TableModel RegistryModel{"registries", kRegistryColumns};
// Columns and links are separate arguments; a model given no links can still be the target of
// others, as registries is.
constinit const TableModel PackageModel{"packages", kPackageColumns, kPackageRelations};
constinit const TableModel PackageMetadataModel{"package_metadata", kPackageMetadataColumns};
constinit const TableModel ScanResultModel{"scan_results", kScanResultColumns, kScanResultRelations};
constinit const TableModel VulnerabilityModel{"vulnerabilities", kVulnerabilityColumns};
constinit const TableModel PackageVulnerabilityModel{"package_vulnerabilities", kPackageVulnerabilityColumns,
                                                      kPackageVulnerabilityRelations};
constinit const TableModel CVEBypassModel{"cve_bypasses", kCVEBypassColumns};
constinit const TableModel DownloadEventModel{"download_events", kDownloadEventColumns};
constinit const TableModel DownloadStatsHourlyModel{"download_stats_hourly", kDownloadStatsHourlyColumns};
constinit const TableModel DownloadStatsDailyModel{"download_stats_daily", kDownloadStatsDailyColumns};
constinit const TableModel AuditLogModel{"audit_log", kAuditLogColumns};

std::span<const TableModel* const> allModels() {
    // The size is written out, so a new model needs it raised. Too small a number does not
    // compile, but too large a one leaves null pointers at the end, which buildForeignKeys would
    // dereference. A new table belongs after those it references, as package_vulnerabilities
    // follows both packages and vulnerabilities.
    static constexpr std::array<const TableModel*, 11> kModels = {
        &RegistryModel,      &PackageModel,              &PackageMetadataModel,     &ScanResultModel,
        &VulnerabilityModel, &PackageVulnerabilityModel, &CVEBypassModel,           &DownloadEventModel,
        &DownloadStatsHourlyModel, &DownloadStatsDailyModel, &AuditLogModel,
    };
    // The array is static, so the returned span stays valid after the call.
    return kModels;
}

}  // namespace schema
