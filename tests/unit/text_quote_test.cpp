/*
 * Checks that quoteText puts text in double quotes and escapes what would be unreadable, while
 * printable UTF-8 stays as it is.
 */
#include "db/text_quote.hpp"

#include <gtest/gtest.h>

namespace {

TEST(TextQuote, EscapesWhatIsNotPrintable) {
    struct Case {
        std::string_view in, out;
    };
    const Case cases[] = {
        {"", R"("")"},
        {"db", R"("db")"},
        {R"(a"b\c)", R"("a\"b\\c")"},
        {"tab\there\nnl\r\a\b\f\v", R"("tab\there\nnl\r\a\b\f\v")"},
        {std::string_view("nul\0x", 5), R"("nul\x00x")"},
        {"\x7f", R"("\x7f")"},
        {"caf\xC3\xA9", "\"caf\xC3\xA9\""},
        {"\xC2\xA0", R"("\u00a0")"},
        {"\xE2\x80\x8B", R"("\u200b")"},
        {"\xF3\xA0\x80\x81", R"("\U000e0001")"},
        {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
        {"bad\xFF\xC3", R"("bad\xff\xc3")"},
        {"\xC0\xAF", R"("\xc0\xaf")"},
        {"\xED\xA0\x80", R"("\xed\xa0\x80")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        EXPECT_EQ(db::quoteText(c.in), c.out);
    }
}

}  // namespace
