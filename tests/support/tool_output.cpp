#include "tool_output.hpp"

#include <regex>
#include <sstream>

namespace e2e {
namespace {

/// The text without ANSI colour sequences; carriage returns stay.
std::string withoutColours(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\33') {
            while (i < text.size() && text[i] != 'm') ++i;
            continue;
        }
        out += text[i];
    }
    return out;
}

bool isConsoleLine(const std::string& line) { return line.size() > 20 && line[4] == '-' && line[10] == 'T'; }

}  // namespace

std::string plain(std::string_view text) {
    std::string out = withoutColours(text);
    std::erase(out, '\r');
    return out;
}

std::vector<std::string> tracedStatements(std::string_view out) {
    // Every trace record begins with "\r\n" and its date line, then "[1.234ms] [rows:1] <sql>". The sql may
    // go on over further lines, blank and tab-indented ones included, until the next record's "\r" line or
    // a console line; a failing statement's error sits on the date line.
    std::vector<std::string> statements;
    std::istringstream in{withoutColours(out)};
    std::string line;
    bool inStatement = false;
    while (std::getline(in, line)) {
        if (line.starts_with("[") && line.find("ms] [rows:") != std::string::npos) {
            auto close = line.find("] ", line.find("[rows:"));
            statements.push_back(line.substr(close + 2));
            inStatement = true;
        } else if (line == "\r" || isConsoleLine(line)) {
            inStatement = false;
        } else if (inStatement) {
            statements.back() += "\n" + line;
        }
    }
    return statements;
}

std::vector<TracedStatement> tracedOutcomes(std::string_view out) {
    // The date line of a record is "yyyy/mm/dd hh:mm:ss <source location>", followed on a failed
    // statement by " <error>" and on a slow one by " SLOW SQL >= 200ms".
    static const std::regex dateLine(R"(^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d \S*(?: (.*))?$)");
    std::vector<TracedStatement> records;
    std::string error;
    std::istringstream in{withoutColours(out)};
    std::string line;
    bool inStatement = false;
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_match(line, m, dateLine)) {
            error = m[1].matched && !m[1].str().starts_with("SLOW SQL >= ") ? m[1].str() : "";
            inStatement = false;
        } else if (line.starts_with("[") && line.find("ms] [rows:") != std::string::npos) {
            auto close = line.find("] ", line.find("[rows:"));
            records.push_back({line.substr(close + 2), error});
            inStatement = true;
        } else if (line == "\r" || isConsoleLine(line)) {
            inStatement = false;
        } else if (inStatement) {
            records.back().sql += "\n" + line;
        }
    }
    return records;
}

std::string fatalError(const ToolRun& run) {
    static constexpr std::string_view kField = "FTL Migration failed error=";
    const std::string out = plain(run.out);
    const auto at = out.find(kField);
    if (at == std::string::npos) return "";
    const auto from = at + kField.size();
    return out.substr(from, out.find('\n', from) - from);
}

std::string fatalErrorText(const ToolRun& run) {
    const std::string quoted = fatalError(run);
    if (!quoted.starts_with('"')) return quoted;
    std::string text;
    for (std::size_t i = 1; i < quoted.size() && quoted[i] != '"'; ++i) {
        if (quoted[i] != '\\' || i + 1 == quoted.size()) {
            text += quoted[i];
            continue;
        }
        const char c = quoted[++i];
        text += c == 'n' ? '\n' : c == 't' ? '\t' : c;
    }
    return text;
}

}  // namespace e2e
