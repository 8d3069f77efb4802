/*
 * Checks two ways of making arbitrary bytes printable: quoteText escapes them reversibly inside
 * quotes, while replaceInvalidUtf8 keeps valid text as it is and swaps bad bytes for U+FFFD.
 */
#include "util/text_quote.hpp"

#include <gtest/gtest.h>

namespace {

struct QuoteCase {
    std::string_view in, out;
};

TEST(QuoteText, EscapesLikeASourceLiteral) {
    const QuoteCase cases[] = {
        {"", R"("")"},
        {"plain", R"("plain")"},
        {"with space", R"("with space")"},
        {R"(say "hi")", R"("say \"hi\"")"},
        {R"(C:\dir)", R"("C:\\dir")"},
        {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
        {std::string_view("\x00\x1b\x7f", 3), R"("\x00\x1b\x7f")"},
        {"caf\u00e9 \u65e5\u672c \U0001F600", "\"caf\u00e9 \u65e5\u672c \U0001F600\""},
        {"\u0085", R"("\u0085")"},
        {"\u00a0\u00ad\u200b\u2028\ufeff", R"("\u00a0\u00ad\u200b\u2028\ufeff")"},
        {"\ue000\U000F0000", R"("\ue000\U000f0000")"},
        {"\ufffe\U0001FFFF", R"("\ufffe\U0001ffff")"},
        {"bad \xff byte", R"("bad \xff byte")"},
        {"\xe2\x82", R"("\xe2\x82")"},
        {"\xc0\xaf", R"("\xc0\xaf")"},          // overlong "/"
        {"\xed\xa0\x80", R"("\xed\xa0\x80")"},  // surrogate
        {"\xf4\x90\x80\x80", R"("\xf4\x90\x80\x80")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(util::quoteText(c.in), c.out);
    }
}

TEST(ReplaceInvalidUtf8, ReplacesEachBadByte) {
    // The count follows bytes, not sequences: a cut-off two-byte start gives two replacements,
    // whereas a complete euro sign followed by a stray 0x80 gives just one.
    const QuoteCase cases[] = {
        {"", ""},
        {"ok \u00e9\U0001F600", "ok \u00e9\U0001F600"},
        {"a\xff" "b", "a\ufffd" "b"},
        {"\xe2\x82", "\ufffd\ufffd"},
        {"\xe2\x82\xac\x80", "\u20ac\ufffd"},
        {"\xed\xa0\x80", "\ufffd\ufffd\ufffd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(util::replaceInvalidUtf8(c.in), c.out);
    }
}

}  // namespace
