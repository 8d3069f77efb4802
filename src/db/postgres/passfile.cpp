/*
 * Turns a password file into entries and looks a password up among them. readPassfile checks the
 * file's kind and mode before opening it, then hands the whole text to parsePassfile, which splits
 * it line by line through parseLine. The entries keep the order of the file, and findPassword
 * depends on that, since it stops at the first match.
 */
#include "db/postgres/passfile.hpp"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "db/postgres/messages.hpp"

namespace db::postgres {
namespace {

/// Splits off the fields of a line at unescaped colons, unescaping as it goes.
std::optional<PassfileEntry> parseLine(std::string_view line) {
    std::string fields[5];
    std::size_t field = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        // Only the first four colons separate fields, so "db1:5432:app:bob:a:b" gives the password
        // "a:b".
        if (c == ':' && field < 4) {
            ++field;
            continue;
        }
        // A backslash that ends the line has nothing to escape and is kept as a character.
        if (c == '\\' && i + 1 < line.size()) c = line[++i];
        fields[field] += c;
    }
    if (field < 4) return std::nullopt;
    return PassfileEntry{fields[0], fields[1], fields[2], fields[3], fields[4]};
}

bool matches(std::string_view pattern, std::string_view value) { return pattern == "*" || pattern == value; }

}  // namespace

std::vector<PassfileEntry> parsePassfile(std::string_view text) {
    std::vector<PassfileEntry> entries;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.starts_with('#')) continue;
        if (auto entry = parseLine(line)) entries.push_back(std::move(*entry));
    }
    return entries;
}

PassfileRead readPassfile(const std::string& path) {
    struct stat st {};
    // An empty path or a file that cannot be examined gives no entries and no warning.
    if (path.empty() || stat(path.c_str(), &st) != 0) return {};
    if (!S_ISREG(st.st_mode)) return {{}, messages::passfileNotPlain(path)};
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) return {{}, messages::passfileOpenToOthers(path)};
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return {parsePassfile(text.str()), {}};
}

std::optional<std::string> findPassword(const std::vector<PassfileEntry>& entries, std::string_view host,
                                        std::string_view port, std::string_view database, std::string_view user) {
    if (host.starts_with('/')) host = "localhost";
    // A line with "*" hides the more specific lines below it.
    for (const auto& e : entries) {
        if (matches(e.host, host) && matches(e.port, port) && matches(e.database, database) && matches(e.user, user)) {
            return e.password;
        }
    }
    return std::nullopt;
}

}  // namespace db::postgres
