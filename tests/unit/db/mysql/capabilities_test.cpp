#include <gtest/gtest.h>

#include "db/mysql/capabilities.hpp"
#include "util/version.hpp"

namespace {

TEST(ServerVersion, MysqlCapabilitiesFollowTheVersionText) {
    auto maria = db::mysql::serverInfoFromVersion("10.11.6-MariaDB-0+deb12u1");
    EXPECT_TRUE(maria.mariadb);
    EXPECT_TRUE(maria.returning);
    EXPECT_TRUE(maria.nullDefaultUnsupported);
    EXPECT_FALSE(maria.datetimePrecisionDisabled);
    EXPECT_FALSE(db::mysql::serverInfoFromVersion("10.4.32-MariaDB").returning);
    EXPECT_TRUE(db::mysql::serverInfoFromVersion("10.5.0-MariaDB").returning);

    auto old = db::mysql::serverInfoFromVersion("5.5.62");
    EXPECT_TRUE(old.datetimePrecisionDisabled);
    EXPECT_TRUE(old.dropConstraintUnsupported);
    EXPECT_FALSE(db::mysql::serverInfoFromVersion("5.6.51").datetimePrecisionDisabled);
    EXPECT_TRUE(db::mysql::serverInfoFromVersion("5.6.51").renameIndexUnsupported);
    EXPECT_FALSE(db::mysql::serverInfoFromVersion("5.7.44").renameIndexUnsupported);
    EXPECT_TRUE(db::mysql::serverInfoFromVersion("5.7.44").renameColumnUnsupported);

    auto eight = db::mysql::serverInfoFromVersion("8.0.36");
    EXPECT_FALSE(eight.returning || eight.renameColumnUnsupported || eight.datetimePrecisionDisabled);
    EXPECT_TRUE(db::mysql::serverInfoFromVersion("8.0.11-TiDB-v7.5.0").renameUniqueColumnUnsupported);
}

}  // namespace
