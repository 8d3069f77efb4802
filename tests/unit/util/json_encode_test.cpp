/*
 * Encodes value trees with encodeJson and compares the exact text, which shows key order, escapes
 * and number format. One table covers structure and strings, one finite numbers, and one the
 * numbers JSON has no form for, which come back as an error.
 */
#include "util/json_encode.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

using util::JsonList;
using util::JsonMap;
using util::JsonValue;

struct EncodeCase {
    std::string_view name;
    JsonValue value;
    std::string_view json;
};

TEST(JsonEncode, WritesCompactSortedText) {
    // Keys sort by byte value: B (0x42), then b (0x62), then the two-byte letter starting with
    // 0xc3. Broken UTF-8 gives one replacement per bad byte, so a surrogate's three bytes and a
    // cut-off sequence's two make the five at the end of that row. The literal is split after \xff
    // because the hex escape would otherwise take in the b.
    const EncodeCase cases[] = {
        {"null", JsonValue{nullptr}, "null"},
        {"booleans", JsonValue{JsonList{JsonValue{true}, JsonValue{false}}}, "[true,false]"},
        {"empty map", JsonValue{JsonMap{}}, "{}"},
        {"empty list", JsonValue{JsonList{}}, "[]"},
        {"sorted keys", JsonValue{JsonMap{{"b", JsonValue{1.0}}, {"a", JsonValue{2.0}}}}, R"({"a":2,"b":1})"},
        {"nested sorted",
         JsonValue{JsonMap{{"z", JsonValue{JsonMap{{"y", JsonValue{nullptr}}, {"x", JsonValue{JsonList{}}}}}}}},
         R"({"z":{"x":[],"y":null}})"},
        {"byte order", JsonValue{JsonMap{{"b", JsonValue{1.0}}, {"B", JsonValue{2.0}}, {"\xc3\xa9", JsonValue{3.0}}}},
         "{\"B\":2,\"b\":1,\"\xc3\xa9\":3}"},
        {"html characters", JsonValue{std::string("<a href=\"x\">&</a>")},
         R"("\u003ca href=\"x\"\u003e\u0026\u003c/a\u003e")"},
        {"control characters", JsonValue{std::string("a\nb\tc\rd\x01\x1f\b\f\\")},
         R"("a\nb\tc\rd\u0001\u001f\b\f\\")"},
        {"line separators", JsonValue{std::string("\xe2\x80\xa8|\xe2\x80\xa9|\xe2\x80\xaa")},
         "\"\\u2028|\\u2029|\xe2\x80\xaa\""},
        {"valid utf-8 kept", JsonValue{std::string("\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\x7f")},
         "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\x7f\""},
        {"invalid utf-8", JsonValue{std::string("a\xff" "b\xc3(\xed\xa0\x80\xe2\x82")},
         R"("a\ufffdb\ufffd(\ufffd\ufffd\ufffd\ufffd\ufffd")"},
        {"overlong utf-8", JsonValue{std::string("\xc0\xaf")}, R"("\ufffd\ufffd")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = util::encodeJson(c.value);
        ASSERT_TRUE(got.has_value()) << got.error().text();
        EXPECT_EQ(*got, c.json);
    }
}

// There is no name here: the expected text also labels the trace.
struct NumberCase {
    double value;
    std::string_view json;
};

TEST(JsonEncode, WritesShortestNumbers) {
    // Plain digits are used from 1e-6 up to below 1e21, and an exponent of at least two digits
    // outside that range: 0.000001 stays, 0.0000001 becomes 1e-07. 9007199254740993 is 2^53 + 1,
    // which no double holds, so the literal is already 9007199254740992 before encoding.
    const NumberCase cases[] = {
        {0.0, "0"},
        {-0.0, "-0"},
        {1.0, "1"},
        {-42.0, "-42"},
        {0.1, "0.1"},
        {1.5, "1.5"},
        {7.5, "7.5"},
        {0.000001, "0.000001"},
        {0.0000012345678901234567, "0.0000012345678901234567"},
        {-123.456, "-123.456"},
        {1e20, "100000000000000000000"},
        {0.0000001, "1e-07"},
        {-0.00000012345, "-1.2345e-07"},
        {123456789012345680000.0, "123456789012345680000"},
        {1e21, "1e+21"},
        {1.5e300, "1.5e+300"},
        {5e-324, "5e-324"},
        {9007199254740993.0, "9007199254740992"},
        {static_cast<double>(std::numeric_limits<float>::max()), "3.4028234663852886e+38"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        auto got = util::encodeJson(JsonValue{c.value});
        ASSERT_TRUE(got.has_value());
        // Text is compared, not numbers, because -0.0 == 0.0 would hide a lost minus sign.
        EXPECT_EQ(*got, c.json);
    }
}

TEST(JsonEncode, RejectsNumbersJsonCannotHold) {
    const std::pair<double, std::string_view> cases[] = {
        {std::nan(""), "json: unsupported value: NaN"},
        {std::numeric_limits<double>::infinity(), "json: unsupported value: +Inf"},
        {-std::numeric_limits<double>::infinity(), "json: unsupported value: -Inf"},
    };
    for (const auto& [value, message] : cases) {
        SCOPED_TRACE(message);
        // The number sits in a list inside a map, so the error has to travel up through both
        // containers, and its message must arrive without a path or prefix.
        auto got = util::encodeJson(JsonValue{JsonMap{{"k", JsonValue{JsonList{JsonValue{value}}}}}});
        ASSERT_FALSE(got.has_value());
        EXPECT_EQ(got.error().text(), message);
    }
}

}  // namespace
