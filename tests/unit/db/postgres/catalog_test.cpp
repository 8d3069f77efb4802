#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "db/postgres/catalog.hpp"

namespace {

using Text = std::optional<std::string>;

struct PostgresCase {
    Text columnDefault;
    Text identityIncrement;
    Text value;
    bool autoIncrement;
};

TEST(ColumnDefaults, PostgresSequencesMakeKeysAndCastsAreCutOff) {
    const PostgresCase cases[] = {
        {"nextval('registries_id_seq'::regclass)", std::nullopt, std::nullopt, true},
        {"nextval('\"Odd Name_seq\"'::regclass)", std::nullopt, std::nullopt, true},
        {"nextval('s.t_id_seq'::regclass)", std::nullopt, std::nullopt, true},
        {std::nullopt, "1", std::nullopt, true},
        {"0", "", "0", false},
        // Not the column's own sequence: kept as a default, cut at the cast.
        {"nextval('counter'::regclass)", std::nullopt, "nextval('counter", false},
        {"nextval('seq'::regclass)", std::nullopt, "nextval('seq", false},
        {"'abc'::character varying", std::nullopt, "abc", false},
        {"''::text", std::nullopt, "", false},
        {"true", std::nullopt, "true", false},
        {"now()", std::nullopt, "now()", false},
        {"NULL::character varying", std::nullopt, "NULL", false},
        {std::nullopt, std::nullopt, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.columnDefault.value_or("<null>"));
        auto reading = db::postgres::readDefault(c.columnDefault, c.identityIncrement);
        EXPECT_EQ(reading.value, c.value);
        EXPECT_EQ(reading.autoIncrement, c.autoIncrement);
    }
}

}  // namespace
