/*
 * Checks the INSERT statement built from a model and a partial set of values. buildInsert fills in
 * what the values leave out, using defaults, the given time or the zero value of the column, and
 * then writes SQL in the style of the dialect. The result holds the SQL with its arguments, the
 * completed row, and a flag telling whether the statement hands back the generated key. The time
 * is passed in by the caller, which lets the tests compare arguments exactly.
 */
#include "schema/row_insert.hpp"

#include <gtest/gtest.h>

#include "db/mysql/dialect.hpp"
#include "db/postgres/dialect.hpp"
#include "db/sqlite/dialect.hpp"
#include "migrations/seeds.hpp"
#include "schema/models.hpp"

namespace {

// Builds a fixed time from microseconds since the Unix epoch, so that no test depends on the
// clock.
db::DateTime at(std::int64_t micros) {
    return db::DateTime{std::chrono::sys_time<std::chrono::microseconds>{std::chrono::microseconds{micros}},
                        std::chrono::seconds{3600}, false};
}

// Sets just the flag for RETURNING support and leaves the other server details at their defaults.
db::ServerInfo withReturning(bool returning) {
    db::ServerInfo s;
    s.returning = returning;
    return s;
}

// serverReturning is what the server reports, not what is expected of the statement: the postgres
// case passes false and still expects a RETURNING clause.
struct InsertCase {
    std::string_view name;
    const db::Dialect* dialect;
    bool serverReturning;
    std::string_view sql;
};

TEST(RowInsert, SeedRegistryPerDialect) {
    // One seed row goes through every case, so the texts differ just by quoting, placeholders and
    // the RETURNING clause. mysql and mariadb share a dialect and are told apart by the server
    // flag alone, as are the two sqlite cases.
    const InsertCase cases[] = {
        {"postgres", &db::postgres::dialect(), false,
         R"(INSERT INTO "registries" ("name","display_name","upstream_url","enabled","scan_by_default","created_at","updated_at","deleted_at") VALUES ($1,$2,$3,$4,$5,$6,$7,$8) RETURNING "id")"},
        {"mysql", &db::mysql::dialect(), false,
         "INSERT INTO `registries` (`name`,`display_name`,`upstream_url`,`enabled`,`scan_by_default`,`created_at`,"
         "`updated_at`,`deleted_at`) VALUES (?,?,?,?,?,?,?,?)"},
        {"mariadb", &db::mysql::dialect(), true,
         "INSERT INTO `registries` (`name`,`display_name`,`upstream_url`,`enabled`,`scan_by_default`,`created_at`,"
         "`updated_at`,`deleted_at`) VALUES (?,?,?,?,?,?,?,?) RETURNING `id`"},
        {"sqlite", &db::sqlite::dialect(), true,
         "INSERT INTO `registries` (`name`,`display_name`,`upstream_url`,`enabled`,`scan_by_default`,`created_at`,"
         "`updated_at`,`deleted_at`) VALUES (?,?,?,?,?,?,?,?) RETURNING `id`"},
        {"old sqlite", &db::sqlite::dialect(), false,
         "INSERT INTO `registries` (`name`,`display_name`,`upstream_url`,`enabled`,`scan_by_default`,`created_at`,"
         "`updated_at`,`deleted_at`) VALUES (?,?,?,?,?,?,?,?)"},
    };
    const auto now = at(1'700'000'000'123'000);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = schema::buildInsert(schema::RegistryModel, migrations::seedRow(migrations::seedRegistries()[0]), *c.dialect,
                                       withReturning(c.serverReturning), now);
        EXPECT_EQ(got.statement.sql, c.sql);
        // Without a RETURNING clause the expected text ends in a closing bracket, so its ending
        // tells whether a key comes back.
        EXPECT_EQ(got.returnsKey, c.sql.ends_with("id`") || c.sql.ends_with("id\""));
        // There is no argument for id because the row has no key yet. Both timestamps receive now,
        // and deleted_at stays null.
        const std::vector<db::Value> args = {std::string("npm"), std::string("NPM Registry"),
                                             std::string("https://registry.yarnpkg.com"), true, true, now, now,
                                             db::Value{}};
        EXPECT_EQ(got.statement.args, args);
    }
}

TEST(RowInsert, SubstitutesDefaultsAndTimestampsForZeroValues) {
    const auto now = at(42);
    const auto earlier = at(7);
    schema::RowValues values = {
        {"name", std::string("internal")},
        {"enabled", false},         // defaults to true: false cannot be written through a record
        {"created_at", earlier},    // a set timestamp is kept
    };
    auto got = schema::buildInsert(schema::RegistryModel, values, db::postgres::dialect(), {}, now);
    // In column order: the given name, two missing texts as empty strings, enabled turned from
    // false to true, the missing scan_by_default also true, the kept time 7, the filled-in time
    // 42, and null for deleted_at.
    const std::vector<db::Value> args = {std::string("internal"), std::string(), std::string(), true, true,
                                         earlier, now, db::Value{}};
    EXPECT_EQ(got.statement.args, args);
    // The returned row carries the substituted values, so a caller sees what was written and not
    // what it passed in.
    EXPECT_EQ(got.row.at("enabled"), db::Value{true});
    EXPECT_EQ(got.row.at("updated_at"), db::Value{now});
    // The key stays out of the row, because the database has yet to generate it.
    EXPECT_FALSE(got.row.contains("id"));
}

TEST(RowInsert, ZeroValuesOfEachKind) {
    const auto now = at(42);
    // Just one column is given, so the other arguments show the zero value chosen for each kind.
    auto got = schema::buildInsert(schema::PackageModel, {{"registry_id", std::int64_t{3}}},
                                   db::postgres::dialect(), {}, now);
    EXPECT_EQ(got.statement.sql,
              R"(INSERT INTO "packages" ("registry_id","name","version","storage_key","size","checksum_md5",)"
              R"("checksum_sha256","upstream_url","cached_at","last_accessed","expires_at","access_count",)"
              R"("security_scanned","last_scanned_at","vulnerability_count","highest_severity","requires_auth",)"
              R"("auth_provider","created_at","updated_at","deleted_at") VALUES ($1,$2,$3,$4,$5,$6,$7,$8,$9,$10,)"
              R"($11,$12,$13,$14,$15,$16,$17,$18,$19,$20,$21) RETURNING "id")");
    // A missing time has two forms: cached_at and last_accessed get this zero time, while
    // expires_at, last_scanned_at and deleted_at get null.
    const db::DateTime zeroTime{.zero = true};
    const std::vector<db::Value> args = {
        std::int64_t{3}, std::string(), std::string(), std::string(), std::int64_t{0}, std::string(),
        std::string(), std::string(), zeroTime, zeroTime, db::Value{}, std::int64_t{0},
        false, db::Value{}, std::int64_t{0}, std::string(), false,
        std::string(), now, now, db::Value{},
    };
    EXPECT_EQ(got.statement.args, args);
}

TEST(RowInsert, WritesNonZeroKeyLast) {
    const auto now = at(1);
    const schema::RowValues values = {{"author", std::string("ann")}, {"keywords", db::Bytes{R"(["a"])"}}};

    // With no package_id among the values, the key column is left out of the statement and asked
    // for through RETURNING.
    auto generated = schema::buildInsert(schema::PackageMetadataModel, values, db::postgres::dialect(), {}, now);
    EXPECT_EQ(generated.statement.sql,
              R"(INSERT INTO "package_metadata" ("author","license","homepage","repository","description",)"
              R"("keywords","raw_metadata","created_at","updated_at","deleted_at") VALUES ($1,$2,$3,$4,$5,$6,$7,)"
              R"($8,$9,$10) RETURNING "package_id")");
    EXPECT_EQ(generated.statement.args[5], db::Value{db::Bytes{R"(["a"])"}});
    // The missing raw_metadata becomes null rather than empty bytes.
    EXPECT_EQ(generated.statement.args[6], db::Value{});

    auto withKey = values;
    // A key that is not zero is written as given. It goes after the other columns, although
    // package_id is the first column of the table, so its argument is the last one.
    withKey["package_id"] = std::int64_t{7};
    auto given = schema::buildInsert(schema::PackageMetadataModel, withKey, db::mysql::dialect(), {}, now);
    EXPECT_EQ(given.statement.sql,
              "INSERT INTO `package_metadata` (`author`,`license`,`homepage`,`repository`,`description`,"
              "`keywords`,`raw_metadata`,`created_at`,`updated_at`,`deleted_at`,`package_id`) "
              "VALUES (?,?,?,?,?,?,?,?,?,?,?)");
    EXPECT_EQ(given.statement.args.back(), db::Value{std::int64_t{7}});
    EXPECT_FALSE(given.returnsKey);
}

TEST(RowInsert, TablesWithoutBaseModelGetNoTimestamps) {
    auto got = schema::buildInsert(schema::AuditLogModel, {{"action", std::string("create")}},
                                   db::sqlite::dialect(), withReturning(true), at(5));
    EXPECT_EQ(got.statement.sql,
              "INSERT INTO `audit_log` (`entity_type`,`entity_id`,`action`,`username`,`timestamp`,`changes`,"
              "`ip_address`,`user_agent`) VALUES (?,?,?,?,?,?,?,?) RETURNING `id`");
    // The time passed in does not reach this column: an unset timestamp in the audit log gets the
    // zero time, so a caller has to set it.
    EXPECT_EQ(got.statement.args[4], db::Value{db::DateTime{.zero = true}});
}

}  // namespace
