#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "test_databases.hpp"

namespace e2e {

/// Runs each test on a fresh database of every dialect.
class DialectTest : public ::testing::TestWithParam<db::DialectKind> {
protected:
    void SetUp() override {
        std::string why;
        if (!serverAvailable(GetParam(), &why)) {
            const char* ci = std::getenv("CI");
            if (ci && std::string(ci) == "true") FAIL() << why;
            GTEST_SKIP() << why;
        }
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        db_ = TestDatabase::create(GetParam(), std::string(info->test_suite_name()) + "_" + info->name());
        ASSERT_TRUE(db_);
    }
    void TearDown() override { db_.reset(); }

    db::DialectKind dialect() const { return GetParam(); }
    bool is(db::DialectKind k) const { return GetParam() == k; }
    /// Quotes an identifier the way this dialect's statements show it.
    std::string q(const std::string& id) const { return dialectOf(GetParam()).syntax().quoteIdentifier(id); }
    /// Quotes a text value the way this dialect's trace shows it.
    std::string v(const std::string& text) const {
        char c = dialectOf(GetParam()).syntax().traceQuote();
        return std::string(1, c) + text + std::string(1, c);
    }

    /// The statements with which the tool asks whether a table exists, as its trace shows them.
    std::vector<std::string> tableExistenceQueries(const std::string& table) {
        switch (GetParam()) {
        case db::DialectKind::Postgres:
            return {"SELECT count(*) FROM information_schema.tables WHERE table_schema = CURRENT_SCHEMA() AND "
                    "table_name = '" + table + "' AND table_type = 'BASE TABLE'"};
        case db::DialectKind::Mysql: {
            const std::string name = db_->scalar("SELECT DATABASE()");
            return {"SELECT DATABASE()",
                    "SELECT SCHEMA_NAME from Information_schema.SCHEMATA where SCHEMA_NAME LIKE '" + name +
                        "%' ORDER BY SCHEMA_NAME='" + name + "' DESC,SCHEMA_NAME limit 1",
                    "SELECT count(*) FROM information_schema.tables WHERE table_schema = '" + name +
                        "' AND table_name = '" + table + "' AND table_type = 'BASE TABLE'"};
        }
        case db::DialectKind::Sqlite:
            return {"SELECT count(*) FROM sqlite_master WHERE type='table' AND name=\"" + table + "\""};
        }
        return {};
    }

    /// Whether a table or view of that name exists in the test database.
    bool tableExists(const std::string& name) {
        switch (GetParam()) {
        case db::DialectKind::Sqlite:
            return db_->scalar("SELECT count(*) FROM sqlite_master WHERE name='" + name + "'") != "0";
        case db::DialectKind::Postgres:
            return db_->scalar("SELECT count(*) FROM information_schema.tables WHERE table_schema = CURRENT_SCHEMA() "
                               "AND table_name='" + name + "'") != "0";
        case db::DialectKind::Mysql:
            return db_->scalar("SELECT count(*) FROM information_schema.tables WHERE table_schema = DATABASE() "
                               "AND table_name='" + name + "'") != "0";
        }
        return false;
    }

    std::unique_ptr<TestDatabase> db_;
};

inline std::string dialectTestName(const ::testing::TestParamInfo<db::DialectKind>& info) {
    return dialectName(info.param);
}

#define INSTANTIATE_DIALECTS(Suite) \
    INSTANTIATE_TEST_SUITE_P(Dialects, Suite, ::testing::ValuesIn(::e2e::allDialects()), ::e2e::dialectTestName)

}  // namespace e2e
