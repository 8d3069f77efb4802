#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace db::postgres {

/// One line of a password file: hostname:port:database:username:password.
struct PassfileEntry {
    std::string host, port, database, user, password;
};

/// The entries of a password file's text. Comment lines ("#") and lines with fewer than five
/// fields are skipped; "\:" and "\\" stand for ":" and "\"; the password is the rest of the line.
std::vector<PassfileEntry> parsePassfile(std::string_view text);

/// The entries of the file at `path`; none when it cannot be read.
std::vector<PassfileEntry> readPassfile(const std::string& path);

/// The password of the first entry matching all four values, "*" matching anything. A host that
/// is a socket directory (it begins with "/") is looked up as "localhost".
std::optional<std::string> findPassword(const std::vector<PassfileEntry>& entries, std::string_view host,
                                        std::string_view port, std::string_view database, std::string_view user);

}  // namespace db::postgres
