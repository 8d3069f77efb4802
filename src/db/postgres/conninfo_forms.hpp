#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/error.hpp"

/// Reads a PostgreSQL connection string in either form, URI or keyword/value, into keyword settings.
namespace db::postgres {

/// Keyword settings in the order each keyword was first set; setting a keyword again replaces
/// its value where it stands.
class Settings {
public:
    void set(std::string_view key, std::string value);
    bool has(std::string_view key) const { return find(key) != nullptr; }
    /// The value, or the empty text when the keyword is not set.
    std::string get(std::string_view key) const;
    /// Sets every keyword of `over`, in its order.
    void merge(const Settings& over);
    const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }

private:
    const std::string* find(std::string_view key) const;
    std::vector<std::pair<std::string, std::string>> entries_;
};

/// Whether the string is read as a URI: it begins exactly with "postgres://" or "postgresql://".
bool isUri(std::string_view connString);

/// postgresql://[user[:password]@][host[:port][,...]][/dbname][?keyword=value&...], every part
/// percent-decoded, read as the client library reads it, keywords as written. A host written
/// without a port leaves the port list to the other hosts, so it takes the first port given.
[[nodiscard]] Result<Settings> parseUriSettings(std::string_view uri);

/// keyword=value pairs separated by white space, keywords as written; a value in single quotes may
/// hold spaces, and a backslash takes the next character literally.
[[nodiscard]] Result<Settings> parseKeywordValueSettings(std::string_view text);

/// Reads the one value that starts `text`, quoted or not, as parseKeywordValueSettings does.
[[nodiscard]] Result<std::string> readKeywordValue(std::string_view text);

/// The keyword under which a value is kept: "dbname" is the same keyword as "database".
std::string_view canonicalKeyword(std::string_view key);

}  // namespace db::postgres
