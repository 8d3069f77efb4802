#include "db/catalog_query.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

db::Rows oneCell(std::optional<std::string> cell) { return db::Rows{{"count"}, {{std::move(cell)}}}; }

struct CountCase {
    db::Rows rows;
    std::int64_t count;  // when error is empty
    std::string error;
};

// What a server answers to count(*) arrives as text; an answer that is no number is an error value.
TEST(CatalogQuery, ReadsCounts) {
    const CountCase cases[] = {
        {db::Rows{{"count"}, {}}, 0, ""},
        {oneCell(std::nullopt), 0, ""},
        {oneCell("0"), 0, ""},
        {oneCell("42"), 42, ""},
        {oneCell("9223372036854775807"), 9223372036854775807, ""},
        {oneCell("4x"), 0, R"(reading the count: parsing "4x": invalid syntax)"},
        {oneCell(""), 0, R"(reading the count: parsing "": invalid syntax)"},
        {oneCell("9223372036854775808"), 0, R"(reading the count: parsing "9223372036854775808": value out of range)"},
    };
    for (const auto& c : cases) {
        const auto cell = c.rows.values.empty() ? std::optional<std::string>("(no row)") : c.rows.values[0][0];
        SCOPED_TRACE(cell.value_or("NULL"));
        auto count = db::readCount(c.rows);
        if (c.error.empty()) {
            ASSERT_TRUE(count) << count.error().text();
            EXPECT_EQ(*count, c.count);
        } else {
            ASSERT_FALSE(count);
            EXPECT_EQ(count.error().text(), c.error);
        }
    }
}

}  // namespace
