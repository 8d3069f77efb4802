/*
 * Checks errors that form a tree: makeError creates a leaf, wrap and withDetail put a new link
 * around one cause, and wrapEach joins several causes under one context. text reads the tree from
 * the outermost context inward. The kind is passed outward for callers to decide on, while the
 * native code stays on the leaf where it arose.
 */
#include "util/error.hpp"

#include <gtest/gtest.h>

namespace {

using util::CodeSource;
using util::Error;
using util::ErrorKind;
using util::makeError;
using util::withDetail;
using util::wrap;
using util::wrapEach;

// Stands for a failed connection to one host. The host is part of the text, so branches can be
// told apart.
Error refused(std::string_view host) {
    return makeError("connection to server at \"" + std::string(host) + "\", port 1 failed: Connection refused",
                     ErrorKind::Unreachable);
}

TEST(ErrorChain, TextJoinsEveryLinkAndKeepsTheCause) {
    struct Case {
        std::string_view name;
        Error error;
        std::string_view text;
    };
    // Links are joined with a colon, a detail goes in brackets after its context, and branches
    // take one line each. A context is written once, before the first branch, so both over x and y
    // gives "both: x" and then "y". Empty contexts, details and branches leave no stray
    // separators.
    const Case cases[] = {
        {"bottom", makeError("connection refused", ErrorKind::Unreachable, {CodeSource::Postgres, "08001"}),
         "connection refused"},
        {"wrapped", wrap(makeError("connection refused"), "failed to connect to database"),
         "failed to connect to database: connection refused"},
        {"a detail in brackets",
         wrap(withDetail(makeError("invalid port"), "failed to parse as URL"), "cannot parse `x`"),
         "cannot parse `x`: failed to parse as URL (invalid port)"},
        {"an empty detail leaves no brackets", withDetail(makeError(""), "failed to parse as URL"),
         "failed to parse as URL"},
        {"an empty context", wrap(makeError("inner"), ""), "inner"},
        {"one line per branch", wrap(wrapEach({refused("a"), refused("b")}, ""), "failed to connect to database"),
         "failed to connect to database: connection to server at \"a\", port 1 failed: Connection refused\n"
         "connection to server at \"b\", port 1 failed: Connection refused"},
        {"a single branch", wrapEach({refused("a")}, ""),
         "connection to server at \"a\", port 1 failed: Connection refused"},
        {"branches under a context", wrapEach({makeError("x"), makeError("y")}, "both"), "both: x\ny"},
        {"an empty branch adds no line", wrapEach({makeError(""), makeError("y")}, ""), "y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.error.text(), c.text);
    }
}

TEST(ErrorChain, TheKindTravelsOutwardAndTheNativeCodeStaysWhereItCameFrom) {
    // The chain has three links: context holds reason, and reason holds invalid port. root goes
    // down to the last one, whereas causes.at(0) is just one step in.
    const Error chained = wrap(withDetail(makeError("invalid port", ErrorKind::DatabaseRefusal,
                                                    {CodeSource::Postgres, "22P02"}),
                                          "reason"),
                               "context");
    EXPECT_EQ(chained.kind, ErrorKind::DatabaseRefusal);
    EXPECT_EQ(chained.root().context, "invalid port");
    EXPECT_EQ(chained.root().native, (util::NativeCode{CodeSource::Postgres, "22P02"}));
    EXPECT_EQ(chained.native, util::NativeCode{});
    EXPECT_EQ(chained.causes.at(0).context, "reason");
}

TEST(ErrorChain, BranchesShareAKindOnlyWhenTheyAllHaveIt) {
    struct Case {
        std::string_view name;
        std::vector<Error> branches;
        ErrorKind kind;
    };
    // Differing kinds fall back to Unclassified, and so does an empty list, which has no kind to
    // share.
    const Case cases[] = {
        {"all refused", {refused("a"), refused("b")}, ErrorKind::Unreachable},
        {"refused and timed out", {refused("a"), makeError("timeout expired", ErrorKind::TimedOut)},
         ErrorKind::Unclassified},
        {"none", {}, ErrorKind::Unclassified},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Error e = wrapEach(c.branches, "failed to connect to database");
        EXPECT_EQ(e.kind, c.kind);
        // Every branch is kept as a cause, even when the kinds disagree.
        EXPECT_EQ(e.causes.size(), c.branches.size());
    }
}

}  // namespace
