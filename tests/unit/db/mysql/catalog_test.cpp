#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "db/mysql/catalog.hpp"

namespace {

using Text = std::optional<std::string>;

struct MysqlCase {
    Text raw;
    bool mariadb;
    Text cleaned;
};

TEST(ColumnDefaults, MysqlDefaultsLoseTheirEnclosingQuotes) {
    const MysqlCase cases[] = {
        {"'abc'", true, "abc"},
        {"''", true, ""},
        {"''''", true, ""},
        {"'''x'''", true, "x"},
        {"'it\\'s'", true, "it\\'s"},
        {"'a\\'", true, "'a\\'"},
        {"'", true, "'"},
        {"1", true, "1"},
        {"current_timestamp(3)", true, "current_timestamp(3)"},
        {"NULL", true, std::nullopt},
        {"NULL", false, "NULL"},
        {"'NULL'", true, "NULL"},
        {std::nullopt, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw.value_or("<null>"));
        EXPECT_EQ(db::mysql::cleanDefault(c.raw, c.mariadb), c.cleaned);
    }
}

}  // namespace
