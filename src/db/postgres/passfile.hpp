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

/// What reading a password file gave: its entries, or none and the warning saying why it was not used.
struct PassfileRead {
    std::vector<PassfileEntry> entries;
    std::string warning;
};

/// The entries of the file at `path`; none when it cannot be read. As the client library does, a
/// file that is not a plain file or that its group or others may use is not read, with a warning.
PassfileRead readPassfile(const std::string& path);

/// The password of the first entry matching all four values, "*" matching anything. A host that
/// is a socket directory (it begins with "/") is looked up as "localhost".
std::optional<std::string> findPassword(const std::vector<PassfileEntry>& entries, std::string_view host,
                                        std::string_view port, std::string_view database, std::string_view user);

}  // namespace db::postgres
