#include "migrations/drop_failures.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace {

using db::ErrorKind;
using db::makeError;

struct Drop {
    std::string object;
    db::Result<void> outcome;
};

db::Result<void> refused(std::string words, ErrorKind kind = ErrorKind::DatabaseRefusal) {
    return std::unexpected(makeError(std::move(words), kind));
}

const std::string kAdvice =
    " of the store, so the migration stays recorded; run the same rollback again once the cause is gone to finish "
    "it, then migrate for a fresh store: ";

TEST(DropFailures, NamesEachObjectLeftAndTheLossOnce) {
    struct Case {
        std::string name;
        std::vector<Drop> drops;
        std::string text;  // empty: success
        ErrorKind kind;
    };
    const db::Result<void> ok;
    const db::Result<void> lost = refused("Lost connection to server during query", ErrorKind::ConnectionLost);
    const db::Result<void> refusedAfterLoss =
        refused("connection lost earlier in this action: Lost connection to server during query",
                ErrorKind::ConnectionLost);
    const Case cases[] = {
        {"every drop succeeded", {{"view v", ok}, {"table a", ok}}, "", ErrorKind::Unclassified},
        {"one refusal",
         {{"view v", ok}, {"table a", refused("must be owner of table a")}, {"table b", ok}},
         "could not drop 1 object" + kAdvice + "table a: must be owner of table a",
         ErrorKind::DatabaseRefusal},
        {"refusals of two kinds, one a line",
         {{"table a", refused("lock timeout", ErrorKind::TimedOut)}, {"table b", ok},
          {"table c", refused("must be owner of table c")}},
         "could not drop 2 objects" + kAdvice + "table a: lock timeout\ntable c: must be owner of table c",
         ErrorKind::Unclassified},
        {"a loss, then what it left",
         {{"table a", ok}, {"table b", refused("lock timeout", ErrorKind::TimedOut)}, {"table c", lost},
          {"table d", refusedAfterLoss}, {"table e", refusedAfterLoss}},
         "could not drop 4 objects" + kAdvice +
             "table b: lock timeout\n"
             "the connection was lost: Lost connection to server during query\n"
             "not dropped after the loss: table c, table d, table e",
         ErrorKind::ConnectionLost},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        migrations::DropFailures failures;
        for (const Drop& d : c.drops) failures.add(d.object, d.outcome);
        const db::Result<void> result = failures.result();
        if (c.text.empty()) {
            EXPECT_TRUE(result.has_value());
            continue;
        }
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().text(), c.text);
        EXPECT_EQ(result.error().kind, c.kind);
    }
}

}  // namespace
