#include "db/postgres/service_file.hpp"

#include <gtest/gtest.h>

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

constexpr std::string_view kServiceFile =
    "# services\n"
    "\n"
    "[main]\n"
    "host = db.example\n"
    "dbname=app\n"
    "  application_name =  migrator  \n"
    "[other]\n"
    "host=other.example\n"
    "[main]\n"
    "host=replaced.example\n";

TEST(PostgresServiceFile, ReadsTheNamedSection) {
    auto other = db::postgres::parseServiceSettings(kServiceFile, "f", "other");
    ASSERT_TRUE(other) << other.error().text();
    EXPECT_EQ(other->entries(), (Entries{{"host", "other.example"}}));
    // A later section of the same name replaces the earlier one.
    auto main = db::postgres::parseServiceSettings(kServiceFile, "f", "main");
    ASSERT_TRUE(main) << main.error().text();
    EXPECT_EQ(main->entries(), (Entries{{"host", "replaced.example"}}));
}

TEST(PostgresServiceFile, ReportsWhatItCannotRead) {
    struct Case {
        std::string_view text, name, error;
    };
    const Case cases[] = {
        {kServiceFile, "missing", "unable to find service: missing"},
        {"host=x\n[a]\n", "a", "failed to read service file: /etc/svc.conf: line 1 is not in a section"},
        {"[a]\nhost x\n", "a", "failed to read service file: /etc/svc.conf: line 2 has no \"=\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        auto s = db::postgres::parseServiceSettings(c.text, "/etc/svc.conf", c.name);
        ASSERT_FALSE(s);
        EXPECT_EQ(s.error().text(), c.error);
    }
    auto missing = db::postgres::readServiceSettings("/nonexistent/svc.conf", "a");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text(), "failed to read service file: /nonexistent/svc.conf");
}

}  // namespace
