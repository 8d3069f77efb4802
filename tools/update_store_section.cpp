// Rewrites the generated part of README.md from the table models: update_store_section README.md
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "tools/store_section.hpp"

namespace {

// Reads the whole file into memory, swaps the generated part there, and touches the disk only when
// the result differs; messages follow the path, and failures go to stderr.
constexpr std::string_view kUsage = "usage: update_store_section README.md\n";
constexpr std::string_view kNoMarkers = ": the marker lines of the generated part are missing\n";
constexpr std::string_view kUpToDate = ": the generated part is up to date\n";
constexpr std::string_view kRewritten = ": the generated part is rewritten\n";
constexpr std::string_view kNotWritten = ": could not be written\n";

}  // namespace

int main(int argc, char** argv) {
    // argc counts the program name, so 2 means exactly one path; status 2 marks wrong usage, 1 a
    // failed run.
    if (argc != 2) {
        std::cerr << kUsage;
        return 2;
    }
    const std::string path = argv[1];
    std::ostringstream text;
    // A file that can't be opened gives an empty text here, not an exception.
    text << std::ifstream(path).rdbuf();
    const std::string readme = text.str();
    auto updated = tools::replaceGeneratedPart(readme, tools::storeSection());
    if (!updated) {
        std::cerr << path << kNoMarkers;
        return 1;
    }
    if (*updated == readme) {
        std::cout << path << kUpToDate;
        return 0;
    }
    // Opening truncates the file, so this must stay after both checks.
    std::ofstream out(path, std::ios::binary);
    if (!(out << *updated)) {
        std::cerr << path << kNotWritten;
        return 1;
    }
    std::cout << path << kRewritten;
    return 0;
}
