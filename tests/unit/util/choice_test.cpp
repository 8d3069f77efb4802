/*
 * Checks the lookup of a value by word in a fixed table, and the joining of such words into a list
 * for display.
 */
#include "util/choice.hpp"

#include <gtest/gtest.h>

namespace {

// Two words may share a value, as 0 and NONE do.
constexpr util::Choice<int> kModes[] = {{"0", 0}, {"NONE", 0}, {"1", 1}, {"Full", 1}};

struct ChooseCase {
    std::string_view text;
    util::Letters letters;
    const int* expected;
};

TEST(Choice, ChoosesByWordAndListsTheWords) {
    static constexpr int kZero = 0, kOne = 1;
    const ChooseCase cases[] = {
        {"NONE", util::Letters::Exact, &kZero},   {"none", util::Letters::Exact, nullptr},
        {"none", util::Letters::AnyCase, &kZero}, {"FULL", util::Letters::AnyCase, &kOne},
        {"1", util::Letters::Exact, &kOne},       {"", util::Letters::AnyCase, nullptr},
        {"full ", util::Letters::AnyCase, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The result is a pointer so that a found 0 differs from no match, which is nullptr. Words
        // must match whole: a trailing space fails.
        const int* got = util::choose(kModes, c.text, c.letters);
        if (!c.expected) {
            EXPECT_EQ(got, nullptr);
        } else {
            ASSERT_NE(got, nullptr);
            EXPECT_EQ(*got, *c.expected);
        }
    }
    EXPECT_EQ(util::listWords(kModes, " "), "0 NONE 1 Full");
    constexpr std::string_view kSingle[] = {"only"};
    EXPECT_EQ(util::joinWords(kSingle, ", "), "only");
    EXPECT_EQ(util::joinWords({}, ", "), "");
}

}  // namespace
