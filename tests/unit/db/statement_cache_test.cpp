#include "db/statement_cache.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Released = std::vector<std::string>;
struct Release {
    Released* released;
    void operator()(std::string& handle) const { released->push_back(handle); }
};

TEST(StatementCache, ReleasesTheLeastRecentlyUsedBeyondItsCapacity) {
    Released released;
    db::StatementCache<std::string, Release> cache(Release{&released}, 2);
    cache.insert("a", "h1");
    cache.insert("b", "h2");
    ASSERT_NE(cache.find("a"), nullptr);  // "b" is now the least recently used
    cache.insert("c", "h3");
    EXPECT_EQ(released, Released{"h2"});
    EXPECT_EQ(cache.find("b"), nullptr);
    EXPECT_EQ(*cache.find("a"), "h1");
    EXPECT_EQ(*cache.find("c"), "h3");
    EXPECT_EQ(cache.size(), 2u);

    cache.insert("c", "h4");  // a replaced entry is released, not leaked
    EXPECT_EQ(released, (Released{"h2", "h3"}));
    cache.erase("a");
    EXPECT_EQ(released, (Released{"h2", "h3", "h1"}));
    cache.clear();
    EXPECT_EQ(released, (Released{"h2", "h3", "h1", "h4"}));
    EXPECT_EQ(cache.size(), 0u);
}

TEST(StatementCache, UnboundedByDefaultAndForgetsWithoutReleasing) {
    Released released;
    {
        db::StatementCache<std::string, Release> cache(Release{&released});
        for (int i = 0; i < 1000; ++i) cache.insert(std::to_string(i), std::string("h").append(std::to_string(i)));
        EXPECT_EQ(cache.size(), 1000u);
        EXPECT_TRUE(released.empty());
        cache.forget();
        cache.insert("x", "hx");
    }
    EXPECT_EQ(released, Released{"hx"});
}

}  // namespace
