/*
 * Checks the two column types that keep JSON in a database: JSONBField for an object and
 * PostgresArray for a list of strings. Value turns the optional content into a column value, and
 * Scan goes the other way. In both directions database null stands for an absent optional, which
 * is not the same as an empty map or list. The scan tests start from held content, so that a scan
 * which must leave it alone can be told from one that clears it.
 */
#include "schema/json_fields.hpp"

#include <cmath>

#include <gtest/gtest.h>

namespace {

using util::JsonList;
using util::JsonMap;
using util::JsonValue;

db::Value bytes(std::string text) { return db::Bytes{std::move(text)}; }

TEST(JSONBField, ValueIsNullOrJsonBytes) {
    EXPECT_EQ(schema::JSONBField{}.Value(), db::Value{});
    EXPECT_EQ(schema::JSONBField{JsonMap{}}.Value(), bytes("{}"));
    // The keys go in as b, a and come out as a, b, and the angle brackets leave as unicode
    // escapes, so the bytes are compared exactly.
    schema::JSONBField field{JsonMap{{"b", JsonValue{std::string("<x>")}}, {"a", JsonValue{JsonList{}}}}};
    EXPECT_EQ(field.Value(), bytes(R"({"a":[],"b":"\u003cx\u003e"})"));
}

TEST(JSONBField, ValueFailsOnNaN) {
    // JSON has no form for NaN, so Value reports an error here and callers must check the result
    // before using it.
    schema::JSONBField field{JsonMap{{"score", JsonValue{std::nan("")}}}};
    auto got = field.Value();
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().text(), "json: unsupported value: NaN");
}

TEST(JSONBField, ScanByKindOfColumnValue) {
    const JsonMap held{{"kept", JsonValue{1.0}}};
    struct Case {
        std::string_view name;
        db::Value column;
        std::optional<JsonMap> after;
        std::string_view error;
    };
    // Text that holds valid JSON is still ignored with success, since the kind of the column value
    // decides and not its content. The two failing cases also keep the held map.
    const Case cases[] = {
        {"null clears", db::Value{}, std::nullopt, ""},
        {"bytes replace", bytes(R"({"n":2,"o":{"p":[true]}})"),
         JsonMap{{"n", JsonValue{2.0}}, {"o", JsonValue{JsonMap{{"p", JsonValue{JsonList{JsonValue{true}}}}}}}}, ""},
        {"json null clears", bytes("null"), std::nullopt, ""},
        {"text ignored", db::Value{std::string(R"({"n":2})")}, held, ""},
        {"number ignored", db::Value{std::int64_t{5}}, held, ""},
        {"time ignored", db::Value{db::DateTime{}}, held, ""},
        {"wrong shape", bytes("[1]"), held, "json: cannot decode array into a map"},
        {"malformed", bytes("{\"n\":"), held, "parse error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        schema::JSONBField field{held};
        auto r = field.Scan(c.column);
        if (c.error.empty()) {
            EXPECT_TRUE(r.has_value()) << r.error().text();
        } else {
            ASSERT_FALSE(r.has_value());
            EXPECT_NE(r.error().text().find(c.error), std::string::npos) << r.error().text();
        }
        EXPECT_EQ(field.map, c.after);
    }
}

TEST(PostgresArray, ValueAndScan) {
    EXPECT_EQ(schema::PostgresArray{}.Value(), db::Value{});
    EXPECT_EQ(schema::PostgresArray{std::vector<std::string>{}}.Value(), bytes("[]"));
    EXPECT_EQ((schema::PostgresArray{std::vector<std::string>{"b", "a&b"}}.Value()), bytes(R"(["b","a\u0026b"])"));

    const std::vector<std::string> held{"kept"};
    schema::PostgresArray array{held};
    ASSERT_TRUE(array.Scan(bytes(R"(["x","y"])")).has_value());
    EXPECT_EQ(array.items, (std::vector<std::string>{"x", "y"}));

    array.items = held;
    // The first item is a valid string and the second is not, so this shows that no partial list
    // is stored.
    auto wrongItem = array.Scan(bytes(R"(["x",1])"));
    ASSERT_FALSE(wrongItem.has_value());
    EXPECT_EQ(wrongItem.error().text(), "json: cannot decode number into a string");
    EXPECT_EQ(array.items, held);

    auto wrongShape = array.Scan(bytes(R"({"a":"b"})"));
    ASSERT_FALSE(wrongShape.has_value());
    EXPECT_EQ(wrongShape.error().text(), "json: cannot decode object into a list of strings");

    ASSERT_TRUE(array.Scan(db::Value{std::string("[]")}).has_value());
    EXPECT_EQ(array.items, held);
    ASSERT_TRUE(array.Scan(db::Value{}).has_value());
    EXPECT_EQ(array.items, std::nullopt);
}

}  // namespace
