/*
 * Picks tables and fenced code blocks out of Markdown text by their heading. The public functions
 * walk the lines that sectionLines() gives for a heading, and table rows go on through cellsOf()
 * and cellText(). The helpers pass views into the caller's text; the results are copies that can
 * outlive it.
 */
#include "markdown.hpp"

#include <fstream>
#include <sstream>

namespace docs {
namespace {

std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        auto end = text.find('\n');
        out.push_back(text.substr(0, end));
        // A final newline adds no empty line: "a\n" gives just "a", and empty text gives no lines.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return out;
}

/// The lines after the heading, up to the next heading of any level; a "#" inside a code block
/// starts no heading.
std::vector<std::string_view> sectionLines(std::string_view text, std::string_view heading) {
    std::vector<std::string_view> out;
    bool inside = false;
    bool fenced = false;
    for (auto line : linesOf(text)) {
        // The fence line is still added to the section below, since the code block functions look
        // for it there.
        if (line.starts_with("```")) fenced = !fenced;
        if (line.starts_with('#') && !fenced) {
            if (inside) break;
            // The whole line must match, "#" marks included, so "## Flags" does not find "###
            // Flags".
            inside = line == heading;
        } else if (inside) {
            out.push_back(line);
        }
    }
    return out;
}

std::string cellText(std::string_view cell) {
    std::string out;
    for (char c : cell) {
        if (c != '`') out += c;
    }
    const auto first = out.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

std::vector<std::string> cellsOf(std::string_view row) {
    // The row must start with a bar, as markdownTable() has checked. Without its outer bars, "| a
    // | b |" splits into two cells, not four.
    row.remove_prefix(1);
    if (row.ends_with('|')) row.remove_suffix(1);
    std::vector<std::string> out;
    while (true) {
        const auto bar = row.find('|');
        out.push_back(cellText(row.substr(0, bar)));
        if (bar == std::string_view::npos) return out;
        row.remove_prefix(bar + 1);
    }
}

}  // namespace

std::string readFile(const char* path) {
    std::ostringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
}

std::vector<std::vector<std::string>> markdownTable(std::string_view text, std::string_view heading) {
    std::vector<std::vector<std::string>> rows;
    std::size_t rowIndex = 0;
    for (auto line : sectionLines(text, heading)) {
        if (!line.starts_with('|')) {
            // Text before the table is skipped, but the first line without a bar after it ends the
            // table, so a second one is not read.
            if (rowIndex > 0) break;
            continue;
        }
        if (rowIndex++ >= 2) rows.push_back(cellsOf(line));  // after the header and its rule
    }
    return rows;
}

std::vector<std::string> markdownCodeBlock(std::string_view text, std::string_view heading) {
    std::vector<std::string> out;
    bool inside = false;
    for (auto line : sectionLines(text, heading)) {
        if (line.starts_with("```")) {
            // The closing fence ends the search, which leaves later blocks of the section out.
            if (inside) break;
            inside = true;
        } else if (inside) {
            out.emplace_back(line);
        }
    }
    return out;
}

std::vector<std::string> markdownCodeBlocks(std::string_view text, std::string_view heading) {
    std::vector<std::string> out;
    bool inside = false;
    for (auto line : sectionLines(text, heading)) {
        if (line.starts_with("```")) {
            inside = !inside;
            if (inside) out.emplace_back();
        } else if (inside) {
            // An opening fence has already added an empty string, so back() exists here.
            out.back() += (out.back().empty() ? "" : "\n") + std::string(line);
        }
    }
    return out;
}

}  // namespace docs
