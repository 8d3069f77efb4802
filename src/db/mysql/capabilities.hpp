#pragma once

#include <string_view>

namespace db::mysql {

/// What a server's version text says about the statements it takes.
struct Capabilities {
    bool mariadb = false;
    bool returning = false;                  // INSERT ... RETURNING: MariaDB from 10.5
    bool datetimePrecisionDisabled = false;  // MySQL 5.x before 5.6 knows no fractional seconds
    bool dropConstraintUnsupported = false;  // MySQL 5.x: a unique constraint is dropped as an index
};

Capabilities capabilitiesOf(std::string_view version);

}  // namespace db::mysql
