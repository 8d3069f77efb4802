/*
 * Pins down the column types that the schema code writes for PostgreSQL, MySQL and SQLite. Columns
 * are looked up by field name in the shared models, and the text from columnDefinition is compared
 * per dialect; declaredType is checked as the same text without NOT NULL. Further tests cover what
 * shapes that text: the MySQL server version, which decides the precision of times, and whether a
 * key column counts by itself. The last test maps logical types to value kinds.
 */
#include "schema/column_types.hpp"

#include <gtest/gtest.h>

#include "db/mysql/dialect.hpp"
#include "db/postgres/dialect.hpp"
#include "db/sqlite/dialect.hpp"
#include "schema/models.hpp"

namespace {

// An unknown field records a non-fatal failure and yields a placeholder column, so the test runs
// on and a mistyped name shows up as "no field" next to the mismatches it causes.
const schema::ColumnDef& column(const schema::TableModel& model, std::string_view field) {
    // Static, so the returned reference stays valid after the function ends.
    static const schema::ColumnDef kMissing{.field = "missing"};
    for (const auto& c : model.columns()) {
        if (c.field == field) return c;
    }
    ADD_FAILURE() << "no field " << field;
    return kMissing;
}

// Sets only the version; the other members keep their defaults.
db::ServerInfo mysqlServer(std::string version) {
    db::ServerInfo s;
    s.version = std::move(version);
    return s;
}

struct DefinitionCase {
    const schema::TableModel* model;
    std::string_view field;
    std::string_view postgres, mysql, sqlite;
};

TEST(ColumnDefinition, PerDialect) {
    // A nullable time is spelled out as NULL for MySQL but left unmarked for the other two, as
    // DeletedAt shows. The ID of RegistryModel becomes serial and that of PackageModel bigserial,
    // while SQLite writes the same integer PRIMARY KEY AUTOINCREMENT for both. PackageID of
    // PackageMetadataModel gets the counting type and NOT NULL together.
    const DefinitionCase cases[] = {
        {&schema::RegistryModel, "ID", "serial", "int AUTO_INCREMENT", "integer PRIMARY KEY AUTOINCREMENT"},
        {&schema::RegistryModel, "Name", "varchar(50) NOT NULL", "varchar(50) NOT NULL", "text NOT NULL"},
        {&schema::RegistryModel, "Enabled", "boolean NOT NULL DEFAULT true", "boolean NOT NULL DEFAULT true",
         "numeric NOT NULL DEFAULT true"},
        {&schema::RegistryModel, "CreatedAt", "timestamptz NOT NULL", "datetime(3) NOT NULL", "datetime NOT NULL"},
        {&schema::RegistryModel, "DeletedAt", "timestamptz", "datetime(3) NULL", "datetime"},
        {&schema::PackageModel, "ID", "bigserial", "bigint AUTO_INCREMENT", "integer PRIMARY KEY AUTOINCREMENT"},
        {&schema::PackageModel, "RegistryID", "integer NOT NULL", "int NOT NULL", "integer NOT NULL"},
        {&schema::PackageModel, "Size", "bigint NOT NULL", "bigint NOT NULL", "integer NOT NULL"},
        {&schema::PackageModel, "UpstreamURL", "varchar(1024)", "varchar(1024)", "text"},
        {&schema::PackageModel, "ExpiresAt", "timestamptz", "datetime(3) NULL", "datetime"},
        {&schema::PackageModel, "AccessCount", "bigint NOT NULL DEFAULT 0", "bigint NOT NULL DEFAULT 0",
         "integer NOT NULL DEFAULT 0"},
        {&schema::PackageModel, "SecurityScanned", "boolean NOT NULL DEFAULT false", "boolean NOT NULL DEFAULT false",
         "numeric NOT NULL DEFAULT false"},
        {&schema::PackageMetadataModel, "PackageID", "bigserial NOT NULL", "bigint AUTO_INCREMENT NOT NULL",
         "integer PRIMARY KEY AUTOINCREMENT NOT NULL"},
        {&schema::PackageMetadataModel, "Description", "text", "text", "text"},
        {&schema::PackageMetadataModel, "Keywords", "text", "text", "text"},
        {&schema::PackageMetadataModel, "RawMetadata", "jsonb", "json", "jsonb"},
        {&schema::VulnerabilityModel, "CVSS", "decimal", "float", "real"},
        {&schema::CVEBypassModel, "Reason", "text NOT NULL", "text NOT NULL", "text NOT NULL"},
        {&schema::CVEBypassModel, "Active", "boolean NOT NULL DEFAULT true", "boolean NOT NULL DEFAULT true",
         "numeric NOT NULL DEFAULT true"},
        {&schema::CVEBypassModel, "RegistryID", "integer", "int", "integer"},
        {&schema::DownloadStatsDailyModel, "TopUserAgents", "jsonb", "json", "jsonb"},
        {&schema::AuditLogModel, "Timestamp", "timestamptz NOT NULL", "datetime(3) NOT NULL", "datetime NOT NULL"},
    };
    // The MySQL expectations with datetime(3) hold only for a server new enough to have that
    // precision, so a version must be given. The other two dialects get a default ServerInfo.
    const auto server = mysqlServer("8.0.36");
    for (const auto& c : cases) {
        // Names the failing row, for example registries.ID, since the rows share the same three
        // checks.
        SCOPED_TRACE(std::string(c.model->TableName()) + "." + std::string(c.field));
        const auto& col = column(*c.model, c.field);
        EXPECT_EQ(schema::columnDefinition(*c.model, col, db::postgres::dialect(), {}), c.postgres);
        EXPECT_EQ(schema::columnDefinition(*c.model, col, db::mysql::dialect(), server), c.mysql);
        EXPECT_EQ(schema::columnDefinition(*c.model, col, db::sqlite::dialect(), {}), c.sqlite);
    }
}

TEST(DeclaredType, LeavesOutDefaultsAndNotNull) {
    const auto& model = schema::PackageMetadataModel;
    // The full definition of this column is "bigserial NOT NULL"; the declared type drops the
    // constraint but keeps the counting type.
    EXPECT_EQ(schema::declaredType(model, column(model, "PackageID"), db::postgres::dialect(), {}), "bigserial");
    EXPECT_EQ(schema::declaredType(schema::RegistryModel, column(schema::RegistryModel, "Name"), db::mysql::dialect(),
                                   mysqlServer("8.0.36")),
              "varchar(50)");
    // NULL stays, because for MySQL it belongs to the text of a nullable time type, unlike the NOT
    // NULL dropped from the varchar(50) column above.
    EXPECT_EQ(schema::declaredType(schema::RegistryModel, column(schema::RegistryModel, "DeletedAt"),
                                   db::mysql::dialect(), mysqlServer("8.0.36")),
              "datetime(3) NULL");
}

TEST(DeclaredType, OldMysqlTimeHasNoPrecision) {
    const auto& model = schema::PackageModel;
    const auto old = mysqlServer("5.5.62");
    const db::Dialect& mysql = db::mysql::dialect();
    // MySQL 5.5 has no fractional seconds in datetime, so "(3)" goes away, while the NOT NULL or
    // NULL after it stays as on 8.0.36.
    EXPECT_EQ(schema::columnDefinition(model, column(model, "CachedAt"), mysql, old), "datetime NOT NULL");
    EXPECT_EQ(schema::columnDefinition(model, column(model, "ExpiresAt"), mysql, old), "datetime NULL");
    // Only MySQL reads the version.
    EXPECT_EQ(schema::columnDefinition(model, column(model, "ExpiresAt"), db::postgres::dialect(), old), "timestamptz");
}

TEST(AutoIncrement, SingleIntegerKeyAlwaysCounts) {
    // PackageMetadataModel and ScanResultModel both have a PackageID, with opposite answers, so
    // the field name does not decide whether a column counts.
    EXPECT_TRUE(schema::autoIncrements(schema::PackageMetadataModel,
                                       column(schema::PackageMetadataModel, "PackageID")));
    EXPECT_TRUE(schema::autoIncrements(schema::RegistryModel, column(schema::RegistryModel, "ID")));
    EXPECT_FALSE(schema::autoIncrements(schema::ScanResultModel, column(schema::ScanResultModel, "PackageID")));

    // Two key columns: neither is made auto-incrementing.
    constexpr schema::ColumnDef kPair[] = {
        {.field = "A", .type = schema::LogicalType::Int64, .primaryKey = true},
        {.field = "B", .type = schema::LogicalType::Int64, .primaryKey = true},
    };
    const schema::TableModel pair{"pairs", kPair};
    EXPECT_FALSE(schema::autoIncrements(pair, kPair[0]));
    // SQLite allows AUTOINCREMENT only on a single-column integer primary key, so a member of a
    // two-column key gets plain integer, with no PRIMARY KEY in its own definition.
    EXPECT_EQ(schema::columnDefinition(pair, kPair[0], db::sqlite::dialect(), {}), "integer");

    // A text key is never auto-incrementing.
    constexpr schema::ColumnDef kNamed[] = {
        {.field = "Code", .type = schema::LogicalType::String, .size = 8, .primaryKey = true},
    };
    const schema::TableModel named{"named", kNamed};
    // Being the only key column is not enough; the type has to be an integer as well.
    EXPECT_FALSE(schema::autoIncrements(named, kNamed[0]));
}

TEST(ValueKind, FollowsLogicalType) {
    using schema::LogicalType;
    EXPECT_EQ(schema::valueKind(LogicalType::Int32), db::ValueKind::Integer);
    EXPECT_EQ(schema::valueKind(LogicalType::Boolean), db::ValueKind::Boolean);
    EXPECT_EQ(schema::valueKind(LogicalType::Float32), db::ValueKind::Float);
    EXPECT_EQ(schema::valueKind(LogicalType::Text), db::ValueKind::Text);
    // Both JSON types give None, not Text, so code that switches on the kind has to treat None
    // apart from text.
    EXPECT_EQ(schema::valueKind(LogicalType::JsonObject), db::ValueKind::None);
    EXPECT_EQ(schema::valueKind(LogicalType::JsonList), db::ValueKind::None);
    EXPECT_EQ(schema::valueKind(LogicalType::Time), db::ValueKind::Time);
}

}  // namespace
