#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "skip_or_fail.hpp"
#include "test_databases.hpp"

namespace e2e {

/// The one shape of a test that runs on databases: a fixture derived from this one (which may add
/// helpers for one dialect), TEST_P, and INSTANTIATE_DIALECTS with the dialects it runs on. Each test
/// gets a fresh database of its dialect, named after the test and dropped afterwards.
class DialectTest : public ::testing::TestWithParam<DialectKind> {
protected:
    void SetUp() override {
        std::string why;
        if (!serverAvailable(GetParam(), &why)) SKIP_OR_FAIL(why);
        db_ = TestDatabase::create(GetParam(), testName());
        ASSERT_TRUE(db_);
    }
    void TearDown() override { db_.reset(); }

    /// "Suite_Test" with the instance and dialect parts too, in letters, digits and "_".
    static std::string testName() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name) {
            if (c == '/') c = '_';
        }
        return name;
    }

    DialectKind dialect() const { return GetParam(); }
    /// PostgreSQL only: the server's major version (13 for 13.23), where its answers differ.
    int postgresMajor() { return std::stoi(db_->scalar("SHOW server_version_num")) / 10000; }
    bool is(DialectKind k) const { return GetParam() == k; }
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
        case DialectKind::Postgres:
            return {"SELECT count(*) FROM information_schema.tables WHERE table_schema = CURRENT_SCHEMA() AND "
                    "table_name = '" + table + "' AND table_type = 'BASE TABLE'"};
        case DialectKind::Mysql: {
            const std::string name = db_->scalar("SELECT DATABASE()");
            return {"SELECT DATABASE()",
                    "SELECT SCHEMA_NAME from Information_schema.SCHEMATA where SCHEMA_NAME LIKE '" + name +
                        "%' ORDER BY SCHEMA_NAME='" + name + "' DESC,SCHEMA_NAME limit 1",
                    "SELECT count(*) FROM information_schema.tables WHERE table_schema = '" + name +
                        "' AND table_name = '" + table + "' AND table_type = 'BASE TABLE'"};
        }
        case DialectKind::Sqlite:
            return {"SELECT count(*) FROM sqlite_master WHERE type='table' AND name=\"" + table + "\""};
        }
        return {};
    }

    /// Whether a table or view of that name exists in the test database.
    bool tableExists(const std::string& name) {
        switch (GetParam()) {
        case DialectKind::Sqlite:
            return db_->scalar("SELECT count(*) FROM sqlite_master WHERE name='" + name + "'") != "0";
        case DialectKind::Postgres:
            return db_->scalar("SELECT count(*) FROM information_schema.tables WHERE table_schema = CURRENT_SCHEMA() "
                               "AND table_name='" + name + "'") != "0";
        case DialectKind::Mysql:
            return db_->scalar("SELECT count(*) FROM information_schema.tables WHERE table_schema = DATABASE() "
                               "AND table_name='" + name + "'") != "0";
        }
        return false;
    }

    std::unique_ptr<TestDatabase> db_;
};

inline std::string dialectTestName(const ::testing::TestParamInfo<DialectKind>& info) {
    return dialectName(info.param);
}

/// The dialects named, or all of them when none is.
inline std::vector<DialectKind> dialectsOrAll(std::initializer_list<DialectKind> named) {
    return named.size() == 0 ? allDialects() : std::vector<DialectKind>(named);
}

}  // namespace e2e

/// Runs the tests of `Suite` on every dialect, or on those named after it:
/// INSTANTIATE_DIALECTS(Seed); INSTANTIATE_DIALECTS(MysqlConnect, DialectKind::Mysql);
/// The tests are then called Dialects/Suite.Test/Dialect.
#define INSTANTIATE_DIALECTS(Suite, ...)                                                                         \
    INSTANTIATE_TEST_SUITE_P(Dialects, Suite, ::testing::ValuesIn(::e2e::dialectsOrAll({__VA_ARGS__})), \
                             ::e2e::dialectTestName)
