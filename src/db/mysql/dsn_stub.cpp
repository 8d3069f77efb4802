// Temporary minimal parser until the full one lands.
#include "db/mysql/dsn.hpp"

namespace db::mysql {

// Cuts at the last colon, so "[::1]:3306" gives "[::1]"; an address without a colon is all host.
std::string DsnConfig::host() const {
    auto colon = addr.rfind(':');
    return colon == std::string::npos ? addr : addr.substr(0, colon);
}
unsigned DsnConfig::port() const {
    auto colon = addr.rfind(':');
    return colon == std::string::npos ? 3306u : static_cast<unsigned>(std::stoul(addr.substr(colon + 1)));
}

// Splits at the last "/" first, then works on each side separately.
Result<DsnConfig> parseDsn(std::string_view dsn) {
    DsnConfig c;
    auto slash = dsn.rfind('/');
    if (slash == std::string_view::npos) return fail("invalid DSN: missing the slash separating the database name");
    std::string_view head = dsn.substr(0, slash);
    std::string_view tail = dsn.substr(slash + 1);
    auto q = tail.find('?');
    // Without a "?" the count is npos and the whole tail is the name.
    c.dbName = std::string(tail.substr(0, q));
    // The last "@" ends the password and the first ":" starts it, so a password may hold both
    // characters.
    auto at = head.rfind('@');
    if (at != std::string_view::npos) {
        auto user = head.substr(0, at);
        auto colon = user.find(':');
        c.user = std::string(user.substr(0, colon));
        if (colon != std::string_view::npos) c.password = std::string(user.substr(colon + 1));
        head = head.substr(at + 1);
    }
    auto paren = head.find('(');
    if (paren != std::string_view::npos) {
        c.net = std::string(head.substr(0, paren));
        // Leaves out both parentheses: "tcp(h:1)" has size 8 and `paren` 3, so 3 characters
        // remain, "h:1".
        c.addr = std::string(head.substr(paren + 1, head.size() - paren - 2));
    }
    if (c.addr.empty()) c.addr = "127.0.0.1:3306";
    return c;
}

}  // namespace db::mysql
