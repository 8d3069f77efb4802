/*
 * Checks how database names are derived from Go-style field names and from the parts of an index
 * or foreign key. columnName splits a field into lower-case words, keeping known initialisms
 * together. generatedName joins prefix, table and column with underscores and keeps the result
 * within a length limit.
 */
#include "schema/naming.hpp"

#include <gtest/gtest.h>

namespace {

struct NameCase {
    std::string_view field, column;
};

TEST(ColumnName, FollowsInitialismsThenSnakeCase) {
    // CVEID splits into the initialisms CVE and ID and gives cve_id, while a capital run such as
    // ABc that is no initialism gives a_bc. An underscore already present is not doubled.
    const NameCase cases[] = {
        {"ID", "id"},
        {"CVEID", "cve_id"},
        {"CVSS", "cvss"},
        {"UniqueIPs", "unique_ips"},
        {"IPAddress", "ip_address"},
        {"UpstreamURL", "upstream_url"},
        {"ChecksumMD5", "checksum_md5"},
        {"ChecksumSHA256", "checksum_sha256"},
        {"EntityID", "entity_id"},
        {"ScanByDefault", "scan_by_default"},
        {"TopUserAgents", "top_user_agents"},
        {"ScanResults", "scan_results"},
        {"Registry", "registry"},
        {"PackageID", "package_id"},
        {"References", "references"},
        // The initialism listed first wins where two begin at one place.
        {"HTTPSProxy", "http_s_proxy"},
        {"UserUID", "user_uid"},
        {"APIKey", "api_key"},
        {"NameA", "name_a"},
        {"ABc", "a_bc"},
        {"A", "a"},
        {"x", "x"},
        {"Already_Snake", "already_snake"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(schema::columnName(c.field), c.column);
    }
}

TEST(GeneratedName, JoinsPartsAndReplacesDots) {
    EXPECT_EQ(schema::generatedName("idx", "registries", "deleted_at", 63), "idx_registries_deleted_at");
    EXPECT_EQ(schema::generatedName("fk", "packages", "scan_results", 64), "fk_packages_scan_results");
    EXPECT_EQ(schema::generatedName("idx", "public.packages", "name", 63), "idx_public_packages_name");
}

TEST(GeneratedName, ShortensPastTheLimitWithDigest) {
    const std::string_view table = "registry_download_statistics_per_package_and_hour";
    // The full name is too long, so its first limit minus 8 characters are kept and 8 hex digits
    // follow: 55 + 8 = 63 here, 56 + 8 = 64 below. The digits are equal at both limits, so they do
    // not depend on where the name is cut.
    EXPECT_EQ(schema::generatedName("idx", table, "unique_client_addresses.total", 63),
              "idx_registry_download_statistics_per_package_and_hour_u241f114a");
    EXPECT_EQ(schema::generatedName("idx", table, "unique_client_addresses.total", 64),
              "idx_registry_download_statistics_per_package_and_hour_un241f114a");

    // 64 characters: kept whole where the limit is 64, shortened where it is 63.
    const std::string_view table50 = "abcdefghijabcdefghijabcdefghijabcdefghijabcdefghij";
    // The length is 3 + 1 + 50 + 1 + 9 = 64, which shows that a name exactly at the limit is not
    // shortened.
    EXPECT_EQ(schema::generatedName("idx", table50, "column_xy", 64),
              "idx_abcdefghijabcdefghijabcdefghijabcdefghijabcdefghij_column_xy");
    EXPECT_EQ(schema::generatedName("idx", table50, "column_xy", 63),
              "idx_abcdefghijabcdefghijabcdefghijabcdefghijabcdefghij_44e3f3f3");
}

}  // namespace
