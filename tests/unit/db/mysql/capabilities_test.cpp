#include <gtest/gtest.h>

#include "db/mysql/capabilities.hpp"

namespace {

TEST(ServerVersion, MysqlCapabilitiesFollowTheVersionText) {
    struct Case {
        std::string_view version;
        bool mariadb, returning, datetimePrecisionDisabled, dropConstraintUnsupported;
    };
    const Case cases[] = {
        {"10.11.6-MariaDB-0+deb12u1", true, true, false, false},
        {"10.4.32-MariaDB", true, false, false, false},
        {"10.5.0-MariaDB", true, true, false, false},
        {"5.5.62", false, false, true, true},
        {"5.6.51", false, false, false, true},
        {"5.7.44", false, false, false, true},
        {"8.0.36", false, false, false, false},
        {"8.0.11-TiDB-v7.5.0", false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        const auto caps = db::mysql::capabilitiesOf(c.version);
        EXPECT_EQ(caps.mariadb, c.mariadb);
        EXPECT_EQ(caps.returning, c.returning);
        EXPECT_EQ(caps.datetimePrecisionDisabled, c.datetimePrecisionDisabled);
        EXPECT_EQ(caps.dropConstraintUnsupported, c.dropConstraintUnsupported);
    }
}

}  // namespace
