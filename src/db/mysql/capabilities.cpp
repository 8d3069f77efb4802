#include "db/mysql/capabilities.hpp"

#include "util/version.hpp"

namespace db::mysql {

// What else the version text tells, needed by no statement we send: MariaDB and MySQL 5.x other than
// 5.7 cannot rename an index; MariaDB and MySQL 5.x cannot rename a column, nor take the shared-lock
// clause; MariaDB takes no NULL as a column default; TiDB cannot rename a column that carries a unique
// index.
Capabilities capabilitiesOf(std::string_view version) {
    Capabilities caps;
    if (version.find("MariaDB") != std::string_view::npos) {
        caps.mariadb = true;
        caps.returning = util::versionAtLeast(version, {10, 5});
    } else if (version.starts_with("5.")) {
        caps.datetimePrecisionDisabled = !version.starts_with("5.6.") && !version.starts_with("5.7.");
        caps.dropConstraintUnsupported = true;
    }
    return caps;
}

}  // namespace db::mysql
