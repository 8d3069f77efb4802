#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace docs {

/// A tagged paragraph (.TP) of a manual page, as plain text; the body's lines joined by spaces.
struct ManEntry {
    std::string tag;
    std::string body;
    bool operator==(const ManEntry&) const = default;
};

struct ManSection {
    std::string title;
    std::vector<ManEntry> entries;
    std::vector<std::string> exampleLines;  // the lines between .EX and .EE
};

/// The sections of a manual page written with the man macros this project uses: .SH, .TP, .PP, .EX
/// and .EE, and the font macros (.B, .I, .BR, .BI, ...) whose arguments become text.
std::vector<ManSection> parseManPage(std::string_view source);

/// The section titled `title`; an empty one when there is none.
ManSection manSection(std::string_view source, std::string_view title);

}  // namespace docs
