/*
 * Feeds JSON texts to decodeJson and checks the value tree, the error text or the nesting limit.
 * Bad input comes back as an error in the result, so fatal assertions on has_value() stand before
 * the code that reads the value or the error.
 */
#include "util/json_decode.hpp"

#include <gtest/gtest.h>

namespace {

using util::JsonList;
using util::JsonMap;
using util::JsonValue;

TEST(JsonDecode, ReadsEveryShape) {
    auto got = util::decodeJson(R"( {"n": null, "t": true, "f": false, "i": 42, "big": 18446744073709551615,
        "neg": -7, "x": 1.5e3, "s": "a\u003cb\n\u00e9\ud83d\ude00", "l": [1, "two", [], {}], "m": {"k": "v"}} )");
    ASSERT_TRUE(got.has_value()) << got.error().text();
    // The expected numbers are doubles. 18446744073709551615 has no exact double, so this literal
    // rounds to 18446744073709551616, and the decoded text must round the same way. The escaped
    // surrogate pair d83d de00 must join into one character, four bytes in UTF-8.
    const JsonValue expected{JsonMap{
        {"n", JsonValue{nullptr}},
        {"t", JsonValue{true}},
        {"f", JsonValue{false}},
        {"i", JsonValue{42.0}},
        {"big", JsonValue{18446744073709551615.0}},
        {"neg", JsonValue{-7.0}},
        {"x", JsonValue{1500.0}},
        {"s", JsonValue{std::string("a<b\n\xc3\xa9\xf0\x9f\x98\x80")}},
        {"l", JsonValue{JsonList{JsonValue{1.0}, JsonValue{std::string("two")}, JsonValue{JsonList{}},
                                 JsonValue{JsonMap{}}}}},
        {"m", JsonValue{JsonMap{{"k", JsonValue{std::string("v")}}}}},
    }};
    EXPECT_EQ(*got, expected);
}

TEST(JsonDecode, ReportsMalformedTextWithoutThrowing) {
    const std::string_view cases[] = {"", "{", "[1,]", "{'a':1}", "tru", "{\"a\":1} x", "/* c */ {}", "\"\xff\""};
    for (auto text : cases) {
        SCOPED_TRACE(text);
        auto got = util::decodeJson(text);
        ASSERT_FALSE(got.has_value());
        EXPECT_NE(got.error().text().find("parse error"), std::string::npos) << got.error().text();
    }
}

TEST(JsonDecode, LimitsNesting) {
    const std::size_t depth = util::kMaxJsonDepth + 1;
    // With the limit at 512 this nests 513 lists, one too many. The expected message spells 512
    // out, so it has to change together with the constant.
    auto got = util::decodeJson(std::string(depth, '[') + std::string(depth, ']'));
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().text(), "json: exceeded max depth of 512");

    const std::size_t allowed = util::kMaxJsonDepth;
    EXPECT_TRUE(util::decodeJson(std::string(allowed, '[') + std::string(allowed, ']')).has_value());
}

}  // namespace
