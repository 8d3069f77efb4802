#include "tools/store_section.hpp"

#include <gtest/gtest.h>

#include "markdown.hpp"

namespace {

constexpr std::string_view kBegin =
    "<!-- generated from the table models by `cmake --build build --target update-readme`: do not edit -->\n";
constexpr std::string_view kEnd = "<!-- end of the generated part -->\n";

// Reads the committed file and never writes it: a difference is mended by the command in the message.
TEST(StoreSection, ReadmeShowsTheTableModels) {
    const auto readme = docs::readFile(PAKSTOW_README_PATH);
    const auto part = tools::generatedPart(readme);
    ASSERT_TRUE(part) << "README.md lacks the marker lines of the generated store section";
    EXPECT_EQ(*part, tools::storeSection())
        << "README.md differs from the table models: run cmake --build build --target update-readme";
}

TEST(StoreSection, ReplacesOnlyTheGeneratedPart) {
    const std::string readme = "# Title\n\n" + std::string(kBegin) + "old\n" + std::string(kEnd) + "tail\n";
    EXPECT_EQ(tools::generatedPart(readme), "old\n");
    EXPECT_EQ(tools::replaceGeneratedPart(readme, "new\nlines\n"),
              "# Title\n\n" + std::string(kBegin) + "new\nlines\n" + std::string(kEnd) + "tail\n");
    const std::string cases[] = {"# Title\n", std::string(kBegin) + "no end\n", std::string(kEnd) + std::string(kBegin)};
    for (const auto& broken : cases) {
        SCOPED_TRACE(broken);
        EXPECT_FALSE(tools::generatedPart(broken));
        EXPECT_FALSE(tools::replaceGeneratedPart(broken, "x"));
    }
}

}  // namespace
