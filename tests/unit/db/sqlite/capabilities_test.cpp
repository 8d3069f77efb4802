#include <gtest/gtest.h>

#include "db/sqlite/capabilities.hpp"

namespace {

TEST(ServerVersion, SqliteReturningFrom3350) {
    EXPECT_FALSE(db::sqlite::supportsReturning("3.34.1"));
    EXPECT_TRUE(db::sqlite::supportsReturning("3.35.0"));
    EXPECT_TRUE(db::sqlite::supportsReturning("3.40.1"));
    EXPECT_FALSE(db::sqlite::supportsReturning("3.9.99"));
    EXPECT_TRUE(db::sqlite::supportsReturning("4.0.0"));
}

}  // namespace
