/*
 * Holds the expected shape of the store as compile-time constants: the table names, the exact
 * CREATE TABLE texts for two tables in each dialect, and a list of the indexes. It runs nothing
 * itself; StoreTest picks a dialect's text and builds index statements from the list, while the
 * snapshot code walks the table names and counts the indexes. The same index can stand in two
 * places, since the MySQL texts declare indexes inside CREATE TABLE and kStoreIndexes names them
 * again. A change to an index of registries or packages therefore has to be made in both.
 */
#pragma once

#include <string_view>

namespace e2e {

/// The eleven tables of the store, in the order migrate creates them.
inline constexpr std::string_view kStoreTables[] = {
    "registries",      "packages",         "package_metadata",      "scan_results",
    "vulnerabilities", "package_vulnerabilities",                    "cve_bypasses",
    "download_events", "download_stats_hourly", "download_stats_daily", "audit_log",
};

/// One text per dialect.
struct DialectTexts {
    // The constants below fill these by position, so a text put in the wrong place would compile
    // and be taken for another dialect's. StoreTest::of picks the member that matches the running
    // dialect. The views point into string literals, which live as long as the program, so copying
    // a DialectTexts or keeping one of its views is fine; a view of a temporary string would
    // dangle.
    std::string_view postgres, mysql, sqlite;
};

/// The statements that create registries and packages on an empty database.
inline constexpr DialectTexts kCreateRegistries = {
    R"(CREATE TABLE "registries" ("id" serial,"name" varchar(50) NOT NULL,"display_name" varchar(100) NOT NULL,)"
    R"("upstream_url" varchar(512) NOT NULL,"enabled" boolean NOT NULL DEFAULT true,)"
    R"("scan_by_default" boolean NOT NULL DEFAULT true,"created_at" timestamptz NOT NULL,)"
    R"("updated_at" timestamptz NOT NULL,"deleted_at" timestamptz,PRIMARY KEY ("id")))",
    "CREATE TABLE `registries` (`id` int AUTO_INCREMENT,`name` varchar(50) NOT NULL,`display_name` varchar(100) "
    "NOT NULL,`upstream_url` varchar(512) NOT NULL,`enabled` boolean NOT NULL DEFAULT true,`scan_by_default` "
    "boolean NOT NULL DEFAULT true,`created_at` datetime(3) NOT NULL,`updated_at` datetime(3) NOT NULL,"
    "`deleted_at` datetime(3) NULL,PRIMARY KEY (`id`),UNIQUE INDEX `idx_registry_name` (`name`),"
    "INDEX `idx_registry_enabled` (`enabled`),INDEX `idx_registries_deleted_at` (`deleted_at`))",
    "CREATE TABLE `registries` (`id` integer PRIMARY KEY AUTOINCREMENT,`name` text NOT NULL,`display_name` text "
    "NOT NULL,`upstream_url` text NOT NULL,`enabled` numeric NOT NULL DEFAULT true,`scan_by_default` numeric "
    "NOT NULL DEFAULT true,`created_at` datetime NOT NULL,`updated_at` datetime NOT NULL,`deleted_at` datetime)",
};

// Only the MySQL text carries the indexes, all 17 that kStoreIndexes lists for packages and in the
// same order; PostgreSQL and SQLite need a CREATE INDEX statement for each. The foreign key needs
// registries to exist first, refuses to delete a registry that still has packages, and carries a
// changed registry id over to them. Adjacent literals are joined with nothing between them, so a
// space or comma at the end of a piece is part of the statement: without the space after FOREIGN
// KEY in the PostgreSQL text, the text would no longer match.
inline constexpr DialectTexts kCreatePackages = {
    R"(CREATE TABLE "packages" ("id" bigserial,"registry_id" integer NOT NULL,"name" varchar(255) NOT NULL,)"
    R"("version" varchar(100) NOT NULL,"storage_key" varchar(512) NOT NULL,"size" bigint NOT NULL,)"
    R"("checksum_md5" varchar(32),"checksum_sha256" varchar(64),"upstream_url" varchar(1024),)"
    R"("cached_at" timestamptz NOT NULL,"last_accessed" timestamptz NOT NULL,"expires_at" timestamptz,)"
    R"("access_count" bigint NOT NULL DEFAULT 0,"security_scanned" boolean NOT NULL DEFAULT false,)"
    R"("last_scanned_at" timestamptz,"vulnerability_count" bigint NOT NULL DEFAULT 0,)"
    R"("highest_severity" varchar(20),"requires_auth" boolean NOT NULL DEFAULT false,)"
    R"("auth_provider" varchar(50),"created_at" timestamptz NOT NULL,"updated_at" timestamptz NOT NULL,)"
    R"("deleted_at" timestamptz,PRIMARY KEY ("id"),CONSTRAINT "fk_packages_registry" FOREIGN KEY )"
    R"(("registry_id") REFERENCES "registries"("id") ON DELETE RESTRICT ON UPDATE CASCADE))",
    "CREATE TABLE `packages` (`id` bigint AUTO_INCREMENT,`registry_id` int NOT NULL,`name` varchar(255) NOT NULL,"
    "`version` varchar(100) NOT NULL,`storage_key` varchar(512) NOT NULL,`size` bigint NOT NULL,"
    "`checksum_md5` varchar(32),`checksum_sha256` varchar(64),`upstream_url` varchar(1024),"
    "`cached_at` datetime(3) NOT NULL,`last_accessed` datetime(3) NOT NULL,`expires_at` datetime(3) NULL,"
    "`access_count` bigint NOT NULL DEFAULT 0,`security_scanned` boolean NOT NULL DEFAULT false,"
    "`last_scanned_at` datetime(3) NULL,`vulnerability_count` bigint NOT NULL DEFAULT 0,"
    "`highest_severity` varchar(20),`requires_auth` boolean NOT NULL DEFAULT false,`auth_provider` varchar(50),"
    "`created_at` datetime(3) NOT NULL,`updated_at` datetime(3) NOT NULL,`deleted_at` datetime(3) NULL,"
    "PRIMARY KEY (`id`),INDEX `idx_package_registry_name_version` (`registry_id`,`name`,`version`),"
    "INDEX `idx_package_name` (`name`),UNIQUE INDEX `idx_package_storage_key` (`storage_key`),"
    "INDEX `idx_package_size` (`size`),INDEX `idx_package_md5` (`checksum_md5`),"
    "INDEX `idx_package_sha256` (`checksum_sha256`),INDEX `idx_package_cached_at` (`cached_at`),"
    "INDEX `idx_package_last_accessed` (`last_accessed`),INDEX `idx_package_expires_at` (`expires_at`),"
    "INDEX `idx_package_access_count` (`access_count`),INDEX `idx_package_security_scanned` (`security_scanned`),"
    "INDEX `idx_package_last_scanned` (`last_scanned_at`),INDEX `idx_package_vuln_count` (`vulnerability_count`),"
    "INDEX `idx_package_severity` (`highest_severity`),INDEX `idx_package_requires_auth` (`requires_auth`),"
    "INDEX `idx_package_auth_provider` (`auth_provider`),INDEX `idx_packages_deleted_at` (`deleted_at`),"
    "CONSTRAINT `fk_packages_registry` FOREIGN KEY (`registry_id`) REFERENCES `registries`(`id`) "
    "ON DELETE RESTRICT ON UPDATE CASCADE)",
    "CREATE TABLE `packages` (`id` integer PRIMARY KEY AUTOINCREMENT,`registry_id` integer NOT NULL,"
    "`name` text NOT NULL,`version` text NOT NULL,`storage_key` text NOT NULL,`size` integer NOT NULL,"
    "`checksum_md5` text,`checksum_sha256` text,`upstream_url` text,`cached_at` datetime NOT NULL,"
    "`last_accessed` datetime NOT NULL,`expires_at` datetime,`access_count` integer NOT NULL DEFAULT 0,"
    "`security_scanned` numeric NOT NULL DEFAULT false,`last_scanned_at` datetime,"
    "`vulnerability_count` integer NOT NULL DEFAULT 0,`highest_severity` text,"
    "`requires_auth` numeric NOT NULL DEFAULT false,`auth_provider` text,`created_at` datetime NOT NULL,"
    "`updated_at` datetime NOT NULL,`deleted_at` datetime,CONSTRAINT `fk_packages_registry` FOREIGN KEY "
    "(`registry_id`) REFERENCES `registries`(`id`) ON DELETE RESTRICT ON UPDATE CASCADE)",
};

// One index, kept free of any dialect's quoting so that different texts can be made from it. The
// entry for idx_package_registry_name_version becomes "packages idx_package_registry_name_version
// (registry_id,name,version)" in StoreTest::storeIndexTexts, which compares with the catalog's
// wording. StoreTest::createIndex makes a statement of the same entry, quoting the table, the
// index and each column by itself, and adds IF NOT EXISTS for PostgreSQL only. Entries are filled
// in by position, so the order of these members matters.
struct StoreIndex {
    // Index names must differ across the whole store, not just within a table:
    // StoreTest::storeIndex searches by name alone and returns the first match. It also
    // dereferences the result without a check, so a test may ask only for names that are in the
    // list.
    std::string_view table, name;
    // True for three entries: the registry name, the package storage key and the CVE id. It puts
    // UNIQUE into both the created statement and the expected catalog text, so a wrong value here
    // shows up as a different index, not just a missing rule.
    bool unique;
    // No space may follow a comma. StoreTest::createIndex cuts at each comma and quotes what lies
    // between, so "package_id, scanner" would ask for a column whose name begins with a space. The
    // order counts as well: "package_id,scanner" serves lookups by package alone, while a lookup
    // by scanner alone has its own index, idx_scan_scanner.
    std::string_view columns;  // in index order, joined by ","
};

/// The 65 indexes of the store, per table in the order the tables get them.
inline constexpr StoreIndex kStoreIndexes[] = {
    {"registries", "idx_registry_name", true, "name"},
    {"registries", "idx_registry_enabled", false, "enabled"},
    {"registries", "idx_registries_deleted_at", false, "deleted_at"},
    {"packages", "idx_package_registry_name_version", false, "registry_id,name,version"},
    {"packages", "idx_package_name", false, "name"},
    {"packages", "idx_package_storage_key", true, "storage_key"},
    {"packages", "idx_package_size", false, "size"},
    {"packages", "idx_package_md5", false, "checksum_md5"},
    {"packages", "idx_package_sha256", false, "checksum_sha256"},
    {"packages", "idx_package_cached_at", false, "cached_at"},
    {"packages", "idx_package_last_accessed", false, "last_accessed"},
    {"packages", "idx_package_expires_at", false, "expires_at"},
    {"packages", "idx_package_access_count", false, "access_count"},
    {"packages", "idx_package_security_scanned", false, "security_scanned"},
    {"packages", "idx_package_last_scanned", false, "last_scanned_at"},
    {"packages", "idx_package_vuln_count", false, "vulnerability_count"},
    {"packages", "idx_package_severity", false, "highest_severity"},
    {"packages", "idx_package_requires_auth", false, "requires_auth"},
    {"packages", "idx_package_auth_provider", false, "auth_provider"},
    {"packages", "idx_packages_deleted_at", false, "deleted_at"},
    {"package_metadata", "idx_metadata_author", false, "author"},
    {"package_metadata", "idx_metadata_license", false, "license"},
    {"package_metadata", "idx_package_metadata_deleted_at", false, "deleted_at"},
    {"scan_results", "idx_scan_package_scanner", false, "package_id,scanner"},
    {"scan_results", "idx_scan_scanner", false, "scanner"},
    {"scan_results", "idx_scan_scanned_at", false, "scanned_at"},
    {"scan_results", "idx_scan_status", false, "status"},
    {"scan_results", "idx_scan_vuln_count", false, "vuln_count"},
    {"scan_results", "idx_scan_results_deleted_at", false, "deleted_at"},
    {"vulnerabilities", "idx_vuln_cve_id", true, "cve_id"},
    {"vulnerabilities", "idx_vuln_severity", false, "severity"},
    {"vulnerabilities", "idx_vuln_cvss", false, "cvss"},
    {"vulnerabilities", "idx_vuln_published", false, "published_at"},
    {"vulnerabilities", "idx_vulnerabilities_deleted_at", false, "deleted_at"},
    {"package_vulnerabilities", "idx_pkg_vuln_package", false, "package_id"},
    {"package_vulnerabilities", "idx_pkg_vuln_composite", false, "package_id,vulnerability_id"},
    {"package_vulnerabilities", "idx_pkg_vuln_vuln", false, "vulnerability_id"},
    {"package_vulnerabilities", "idx_pkg_vuln_scanner", false, "scanner"},
    {"package_vulnerabilities", "idx_pkg_vuln_detected", false, "detected_at"},
    {"package_vulnerabilities", "idx_pkg_vuln_bypassed", false, "bypassed"},
    {"package_vulnerabilities", "idx_pkg_vuln_bypass_id", false, "bypass_id"},
    {"package_vulnerabilities", "idx_package_vulnerabilities_deleted_at", false, "deleted_at"},
    {"cve_bypasses", "idx_bypass_type", false, "type"},
    {"cve_bypasses", "idx_bypass_target", false, "target"},
    {"cve_bypasses", "idx_bypass_created_by", false, "created_by"},
    {"cve_bypasses", "idx_bypass_expires_at", false, "expires_at"},
    {"cve_bypasses", "idx_bypass_active", false, "active"},
    {"cve_bypasses", "idx_bypass_last_used", false, "last_used_at"},
    {"cve_bypasses", "idx_bypass_registry", false, "registry_id"},
    {"cve_bypasses", "idx_bypass_package", false, "package_id"},
    {"cve_bypasses", "idx_cve_bypasses_deleted_at", false, "deleted_at"},
    {"download_events", "idx_download_package", false, "package_id,downloaded_at"},
    {"download_events", "idx_download_registry", false, "registry_id"},
    {"download_events", "idx_download_time", false, "downloaded_at"},
    {"download_events", "idx_download_ip", false, "ip_address"},
    {"download_events", "idx_download_user", false, "username"},
    {"download_stats_hourly", "idx_stats_hourly_composite", false, "registry_id,time_bucket"},
    {"download_stats_hourly", "idx_stats_hourly_package", false, "package_id"},
    {"download_stats_daily", "idx_stats_daily_composite", false, "registry_id,time_bucket"},
    {"download_stats_daily", "idx_stats_daily_package", false, "package_id"},
    {"audit_log", "idx_audit_entity_type", false, "entity_type"},
    {"audit_log", "idx_audit_entity_id", false, "entity_id"},
    {"audit_log", "idx_audit_action", false, "action"},
    {"audit_log", "idx_audit_username", false, "username"},
    {"audit_log", "idx_audit_timestamp", false, "timestamp"},
};

}  // namespace e2e
