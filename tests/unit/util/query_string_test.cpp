/*
 * Splits query strings with splitQuery and compares the pairs, flattened to one string by
 * describe.
 */
#include "util/query_string.hpp"

#include <gtest/gtest.h>

namespace {

// Writes = only where hasEquals is set, so a bare flag shows as [flag] and an empty value as [c=].
std::string describe(const std::vector<util::QueryPair>& pairs) {
    std::string out;
    for (const auto& p : pairs) {
        out.append("[").append(p.name).append(p.hasEquals ? "=" : "").append(p.value).append("]");
    }
    return out;
}

TEST(QueryString, SplitsPairs) {
    struct Case {
        std::string_view in, pairs;
    };
    // Empty pieces vanish, only the first = separates, and escapes stay undecoded.
    const Case cases[] = {
        {"", ""},
        {"&&", ""},
        {"a=1&&flag&b=x=y&=v&c=", "[a=1][flag][b=x=y][=v][c=]"},
        {"%41=%42", "[%41=%42]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(describe(util::splitQuery(c.in)), c.pairs);
    }
}

}  // namespace
