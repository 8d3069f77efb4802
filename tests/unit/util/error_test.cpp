#include "util/error.hpp"

#include <gtest/gtest.h>

namespace {

using util::Error;
using util::makeError;
using util::wrap;
using util::wrapInBrackets;

TEST(ErrorChain, TextJoinsEveryLinkAndKeepsTheCause) {
    struct Case {
        std::string_view name;
        Error error;
        std::string_view text;
    };
    const Case cases[] = {
        {"bottom", makeError("connection refused", "08001"), "connection refused"},
        {"wrapped", wrap(makeError("connection refused"), "failed to connect to database"),
         "failed to connect to database: connection refused"},
        {"a detail in brackets",
         wrap(wrapInBrackets(makeError("invalid port"), "failed to parse as URL"), "cannot parse `x`"),
         "cannot parse `x`: failed to parse as URL (invalid port)"},
        {"an empty detail leaves no brackets", wrapInBrackets(makeError(""), "failed to parse as URL"),
         "failed to parse as URL"},
        {"an empty context", wrap(makeError("inner"), ""), "inner"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.error.text(), c.text);
    }
    const Error chained = wrap(wrapInBrackets(makeError("invalid port", "22P02"), "reason"), "context");
    EXPECT_EQ(chained.root().context, "invalid port");
    EXPECT_EQ(chained.root().code, "22P02");
    EXPECT_EQ(chained.cause->context, "reason");
}

}  // namespace
