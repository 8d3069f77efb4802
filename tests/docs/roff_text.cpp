/*
 * Turns the source of a manual page into sections, each with a title, tagged entries and example
 * lines. parseManPage() goes through the lines once: macro lines set the state or give text
 * through macroText(), other lines go through plainText(), and the state decides where the text
 * lands. Ordinary paragraphs are dropped, as only entries and examples are kept. manSection()
 * parses the whole page and picks one section by title.
 */
#include "roff_text.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace docs {
namespace {

// Font changes and "\&" vanish, the rest become one character. An escape that is not listed stays
// in the text with its backslash.
constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kEscapes = {{
    {"\\fB", ""}, {"\\fI", ""}, {"\\fR", ""}, {"\\fP", ""}, {"\\&", ""},
    {"\\-", "-"}, {"\\(aq", "'"}, {"\\(dq", "\""}, {"\\e", "\\"},
}};

std::string plainText(std::string_view roff) {
    std::string out;
    while (!roff.empty()) {
        // Replaced text is not scanned again, so "\efB" comes out as a literal "\fB" and not as a
        // font change.
        auto match = std::ranges::find_if(kEscapes, [&](const auto& e) { return roff.starts_with(e.first); });
        if (match != kEscapes.end()) {
            out += match->second;
            roff.remove_prefix(match->first.size());
        } else {
            out += roff.front();
            roff.remove_prefix(1);
        }
    }
    return out;
}

/// Macro arguments: separated by spaces, a double-quoted argument may hold spaces.
std::vector<std::string> arguments(std::string_view rest) {
    std::vector<std::string> out;
    while (true) {
        while (rest.starts_with(' ')) rest.remove_prefix(1);
        if (rest.empty()) return out;
        // Where the next argument's search starts, or npos when this one runs to the end of the
        // line. For "a b" in quotes followed by c, the closing quote is at 4, the argument is the
        // 3 characters from 1, and the search goes on at 5.
        std::size_t end;
        if (rest.front() == '"') {
            end = rest.find('"', 1);
            out.push_back(plainText(rest.substr(1, end == std::string_view::npos ? end : end - 1)));
            if (end != std::string_view::npos) ++end;
        } else {
            end = rest.find(' ');
            out.push_back(plainText(rest.substr(0, end)));
        }
        if (end == std::string_view::npos) return out;
        rest.remove_prefix(end);
    }
}

/// The text a font macro line gives: .B and .I join their arguments with spaces, the alternating
/// forms (.BR, .IR, ...) join them directly. Other macros give none.
std::string macroText(std::string_view macro, std::string_view rest) {
    const auto args = arguments(rest);
    std::string out;
    // So .B with foo and bar gives "foo bar", while .BR with foo and (1) gives "foo(1)".
    const bool spaced = macro == "B" || macro == "I";
    for (const auto& arg : args) {
        if (spaced && !out.empty()) out += ' ';
        out += arg;
    }
    return out;
}

bool isFontMacro(std::string_view macro) {
    constexpr std::array<std::string_view, 8> kFonts = {"B", "I", "BR", "RB", "BI", "IB", "IR", "RI"};
    return std::ranges::find(kFonts, macro) != kFonts.end();
}

}  // namespace

std::vector<ManSection> parseManPage(std::string_view source) {
    std::vector<ManSection> sections;
    enum class State { Text, Tag, Body } state = State::Text;
    bool inExample = false;
    while (!source.empty()) {
        const auto newline = source.find('\n');
        std::string_view line = source.substr(0, newline);
        source.remove_prefix(newline == std::string_view::npos ? source.size() : newline + 1);
        if (line.starts_with(".\\\"")) continue;

        std::string text;
        if (line.starts_with('.')) {
            const auto space = line.find(' ');
            const auto macro = line.substr(1, space == std::string_view::npos ? space : space - 1);
            const auto rest = space == std::string_view::npos ? std::string_view{} : line.substr(space + 1);
            if (macro == "SH") {
                // Joined as for .B, so a title of several words reads the same with or without
                // quotes.
                sections.push_back({macroText("B", rest), {}, {}});
                state = State::Text;
            } else if (macro == "TP") {
                state = State::Tag;
            } else if (macro == "PP" || macro == "P" || macro == "LP") {
                state = State::Text;
            } else if (macro == "EX" || macro == "EE") {
                inExample = macro == "EX";
            }
            // Other macros have done their work by now and carry no text.
            if (!isFontMacro(macro)) continue;
            text = macroText(macro, rest);
        } else {
            text = plainText(line);
        }
        // Text before the first .SH belongs to no section, and back() needs one.
        if (sections.empty()) continue;
        auto& section = sections.back();
        // Examples leave the state alone, so text after .EE goes on with the entry that was open
        // before .EX.
        if (inExample) {
            section.exampleLines.push_back(text);
        } else if (state == State::Tag) {
            section.entries.push_back({text, {}});
            // A tag is a single line; what follows is its body until another .TP, a paragraph
            // macro or a new section.
            state = State::Body;
        } else if (state == State::Body) {
            // Body is reached only by adding an entry, and .SH resets the state, so this section
            // has an entry here.
            auto& body = section.entries.back().body;
            if (!body.empty()) body += ' ';
            body += text;
        }
    }
    return sections;
}

ManSection manSection(std::string_view source, std::string_view title) {
    for (auto& section : parseManPage(source)) {
        if (section.title == title) return section;
    }
    // An unknown title gives a section with no entries or example lines, not an error.
    return {};
}

}  // namespace docs
