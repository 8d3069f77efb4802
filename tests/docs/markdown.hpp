#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace docs {

/// The whole file; empty when it cannot be read.
std::string readFile(const char* path);

/// The body rows of the first table under the heading `heading` ("## Environment"), each a list of
/// trimmed cells with their backquotes removed.
std::vector<std::vector<std::string>> markdownTable(std::string_view text, std::string_view heading);

/// The lines of the first fenced code block under the heading `heading`.
std::vector<std::string> markdownCodeBlock(std::string_view text, std::string_view heading);

/// Every fenced code block under the heading `heading`, each as its lines joined by newlines.
std::vector<std::string> markdownCodeBlocks(std::string_view text, std::string_view heading);

}  // namespace docs
