// The manual page says what the tool and README.md say: its options follow the usage text the tool
// prints, its environment, exit status and examples follow README.md's tables and examples.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "cli/run.hpp"
#include "markdown.hpp"
#include "roff_text.hpp"
#include "skip_or_fail.hpp"

namespace {

struct UsageFlag {
    std::string name, type, text;
};

/// The flags of the usage text the tool prints for --help, with no environment set.
std::vector<UsageFlag> usageFlags() {
    const std::vector<std::string_view> args = {"pakstow-migrate", "--help"};
    std::ostringstream out, err;
    const int status = cli::run(args, out, err, [](std::string_view) { return std::optional<std::string>{}; });
    EXPECT_EQ(status, 0);
    std::vector<UsageFlag> flags;
    std::istringstream lines(err.str());
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("  -")) {
            const auto space = line.find(' ', 3);
            flags.push_back({line.substr(3, space - 3), line.substr(space + 1), {}});
        } else if (line.starts_with("    \t") && !flags.empty()) {
            flags.back().text = line.substr(5);
        }
    }
    return flags;
}

std::vector<docs::ManEntry> readmeRows(std::string_view heading) {
    std::vector<docs::ManEntry> out;
    for (const auto& row : docs::markdownTable(docs::readFile(PAKSTOW_README_PATH), heading)) {
        out.push_back({row.at(0), row.at(1)});
    }
    return out;
}

std::string manPage() { return docs::readFile(PAKSTOW_MAN_PAGE_PATH); }

TEST(ManPage, OptionsFollowTheUsageText) {
    const auto flags = usageFlags();
    ASSERT_EQ(flags.size(), 6u);
    const auto entries = docs::manSection(manPage(), "OPTIONS").entries;
    ASSERT_EQ(entries.size(), flags.size() + 1);
    for (std::size_t i = 0; i < flags.size(); ++i) {
        SCOPED_TRACE(flags[i].name);
        EXPECT_EQ(entries[i].tag, "--" + flags[i].name + " " + flags[i].type);
        EXPECT_TRUE(entries[i].body.starts_with(flags[i].text + ".")) << entries[i].body;
    }
    EXPECT_EQ(entries.back().tag, "-h, --help");
}

TEST(ReadmeFlags, FollowTheUsageText) {
    const auto flags = usageFlags();
    const auto rows = docs::markdownTable(docs::readFile(PAKSTOW_README_PATH), "## Flags");
    ASSERT_EQ(rows.size(), flags.size());
    for (std::size_t i = 0; i < flags.size(); ++i) {
        SCOPED_TRACE(flags[i].name);
        EXPECT_EQ(rows[i].at(0), "--" + flags[i].name);
        EXPECT_EQ(rows[i].at(1), flags[i].type);
        EXPECT_TRUE(flags[i].text.starts_with(rows[i].at(3))) << flags[i].text;
    }
}

TEST(ManPage, EnvironmentAndExitStatusFollowTheReadme) {
    const struct {
        std::string_view manTitle, readmeHeading;
    } cases[] = {
        {"ENVIRONMENT", "## Environment"},
        {"EXIT STATUS", "## Exit status"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.manTitle);
        const auto rows = readmeRows(c.readmeHeading);
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(docs::manSection(manPage(), c.manTitle).entries, rows);
    }
}

TEST(ManPage, ExamplesFollowTheReadme) {
    auto lines = docs::markdownCodeBlock(docs::readFile(PAKSTOW_README_PATH), "## Examples");
    ASSERT_FALSE(lines.empty());
    for (auto& line : lines) {
        if (line.starts_with("build/")) line.erase(0, 6);  // installed, the tool is on the PATH
    }
    EXPECT_EQ(docs::manSection(manPage(), "EXAMPLES").exampleLines, lines);
}

// The page as configured for this build names the module folder under its install prefix.
TEST(ManPage, FilesFollowTheInstallPrefix) {
    const std::string page = docs::readFile(PAKSTOW_CONFIGURED_MAN_PAGE_PATH);
    EXPECT_NE(page.find("\n.I " PAKSTOW_INSTALL_PREFIX "/lib/pakstow-migrate/pakstow-*.so\n"), std::string::npos);
    EXPECT_EQ(page.find("@CMAKE_INSTALL_PREFIX@"), std::string::npos);
}

// groff's own check of the macros: a misspelt or misused one shows as a warning.
TEST(ManPage, FormatsWithoutWarnings) {
    if (std::system("command -v groff >/dev/null 2>&1") != 0) {
        SKIP_OR_FAIL("groff is missing: install groff-base to check the manual page");
    }
    const std::string command = "groff -man -ww -z '" + std::string(PAKSTOW_MAN_PAGE_PATH) + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string warnings;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) warnings += buffer;
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_EQ(warnings, "");
}

}  // namespace
