#include "migrations/seeds.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Seed, ThreeRegistriesInOrder) {
    const auto seeds = migrations::seedRegistries();
    ASSERT_EQ(seeds.size(), 3u);
    const schema::RowValues expected[] = {
        {{"name", std::string("npm")}, {"display_name", std::string("NPM Registry")},
         {"upstream_url", std::string("https://registry.yarnpkg.com")}, {"enabled", true}, {"scan_by_default", true}},
        {{"name", std::string("pypi")}, {"display_name", std::string("PyPI")},
         {"upstream_url", std::string("https://pypi.org")}, {"enabled", true}, {"scan_by_default", true}},
        {{"name", std::string("go")}, {"display_name", std::string("Go Modules")},
         {"upstream_url", std::string("https://proxy.golang.org")}, {"enabled", true}, {"scan_by_default", true}},
    };
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        SCOPED_TRACE(seeds[i].name);
        EXPECT_EQ(migrations::seedRow(seeds[i]), expected[i]);
    }
}

}  // namespace
