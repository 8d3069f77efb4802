/*
 * Checks the SELECT text and the bound values that buildFirstWhere makes to fetch one row by a
 * caller's condition. The condition uses ? marks; the builder fits them to the dialect, adds a
 * deleted_at IS NULL test where the model has that column, orders by the key and limits the result
 * to one row.
 */
#include "schema/first_query.hpp"

#include <gtest/gtest.h>

#include "db/mysql/syntax.hpp"
#include "db/postgres/syntax.hpp"
#include "db/sqlite/syntax.hpp"
#include "migrations/seeds.hpp"
#include "schema/models.hpp"

namespace {

TEST(FirstQuery, SoftDeleteConditionAndLimitPerDialect) {
    const std::vector<db::Value> name = {std::string("npm")};
    auto pg = schema::buildFirstWhere(schema::RegistryModel, db::postgres::syntax(), migrations::kSeedLookup, name);
    EXPECT_EQ(pg.sql,
              R"(SELECT * FROM "registries" WHERE name = $1 AND "registries"."deleted_at" IS NULL )"
              R"(ORDER BY "registries"."id" LIMIT $2)");
    // The limit is bound here and for MySQL, so its 1 must come after the caller's values to match
    // the last placeholder.
    EXPECT_EQ(pg.args, (std::vector<db::Value>{std::string("npm"), std::int64_t{1}}));

    auto my = schema::buildFirstWhere(schema::RegistryModel, db::mysql::syntax(), migrations::kSeedLookup, name);
    EXPECT_EQ(my.sql,
              "SELECT * FROM `registries` WHERE name = ? AND `registries`.`deleted_at` IS NULL "
              "ORDER BY `registries`.`id` LIMIT ?");
    EXPECT_EQ(my.args, (std::vector<db::Value>{std::string("npm"), std::int64_t{1}}));

    auto lite = schema::buildFirstWhere(schema::RegistryModel, db::sqlite::syntax(), migrations::kSeedLookup, name);
    EXPECT_EQ(lite.sql,
              "SELECT * FROM `registries` WHERE name = ? AND `registries`.`deleted_at` IS NULL "
              "ORDER BY `registries`.`id` LIMIT 1");
    // SQLite gets LIMIT 1 in the text itself, so a bound 1 would be a value without a placeholder.
    EXPECT_EQ(lite.args, name);
}

TEST(FirstQuery, NoSoftDeleteConditionWithoutDeletedAt) {
    // The numbering runs on past the condition: $1 and $2 go to its two marks and $3 to the limit.
    auto st = schema::buildFirstWhere(schema::AuditLogModel, db::postgres::syntax(), "action = ? AND username = ?",
                                      {std::string("create"), std::string("ann")});
    EXPECT_EQ(st.sql,
              R"(SELECT * FROM "audit_log" WHERE action = $1 AND username = $2 ORDER BY "audit_log"."id" LIMIT $3)");
    auto metadata = schema::buildFirstWhere(schema::PackageMetadataModel, db::sqlite::syntax(), "author = ?",
                                            {std::string("ann")});
    // The order column is the model's key, here package_id and not id.
    EXPECT_EQ(metadata.sql,
              "SELECT * FROM `package_metadata` WHERE author = ? AND `package_metadata`.`deleted_at` IS NULL "
              "ORDER BY `package_metadata`.`package_id` LIMIT 1");
}

}  // namespace
