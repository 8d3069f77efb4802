/*
 * Reads one named section out of a service file. readServiceSettings loads the file and
 * parseServiceSettings walks its lines, collecting the wanted section in current and moving it to
 * found when the section ends.
 */
#include "db/postgres/service_file.hpp"

#include <fstream>
#include <optional>
#include <sstream>

#include "db/postgres/messages.hpp"
#include "util/ascii.hpp"

namespace db::postgres {
namespace {

namespace msg = messages;

}  // namespace

Result<Settings> parseServiceSettings(std::string_view text, std::string_view path, std::string_view name) {
    // A later section of the same name replaces an earlier one.
    std::optional<Settings> found;
    bool inSection = false, inWanted = false;
    Settings current;
    int lineNo = 0;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        const std::string_view line = util::trimSpace(text.substr(0, nl));
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        ++lineNo;
        if (line.empty() || line.starts_with('#')) continue;
        if (line.starts_with('[') && line.ends_with(']') && line.size() >= 2) {
            // A new header ends the section before it, so a finished one is stored before current
            // is reset.
            if (inWanted) found = std::move(current);
            current = Settings{};
            inSection = true;
            // The name must match exactly: "[ app ]" is not the section "app".
            inWanted = line.substr(1, line.size() - 2) == name;
            continue;
        }
        if (!inSection) return fail(msg::serviceFileLine(path, lineNo, msg::kServiceLineOutside));
        // The first "=" splits the line, so "options=-c a=b" has the value "-c a=b". A line
        // without one fails the whole read, even in a section that is not wanted.
        const auto eq = line.find('=');
        if (eq == std::string_view::npos) return fail(msg::serviceFileLine(path, lineNo, msg::kServiceLineNoEquals));
        if (inWanted) {
            const std::string_view key = util::trimSpace(line.substr(0, eq));
            current.set(canonicalKeyword(key), std::string(util::trimSpace(line.substr(eq + 1))));
        }
    }
    // The last section has no header after it to store it. An empty section still counts as found.
    if (inWanted) found = std::move(current);
    if (!found) return fail(msg::serviceNotFound(name));
    return std::move(*found);
}

Result<Settings> readServiceSettings(const std::string& path, std::string_view name) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail(msg::serviceFileUnreadable(path));
    std::ostringstream text;
    text << in.rdbuf();
    return parseServiceSettings(text.str(), path, name);
}

}  // namespace db::postgres
