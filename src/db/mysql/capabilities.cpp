#include "db/mysql/capabilities.hpp"

#include "util/version.hpp"

namespace db::mysql {

ServerInfo serverInfoFromVersion(std::string version) {
    ServerInfo info;
    auto has = [&](std::string_view s) { return version.find(s) != std::string::npos; };
    auto starts = [&](std::string_view s) { return version.starts_with(s); };
    if (has("MariaDB")) {
        info.mariadb = true;
        info.renameIndexUnsupported = true;
        info.renameColumnUnsupported = true;
        info.sharedLockUnsupported = true;
        info.nullDefaultUnsupported = true;
        info.returning = util::versionAtLeast(version, {10, 5});
    } else if (starts("5.6.")) {
        info.renameIndexUnsupported = true;
        info.renameColumnUnsupported = true;
        info.sharedLockUnsupported = true;
        info.dropConstraintUnsupported = true;
    } else if (starts("5.7.")) {
        info.renameColumnUnsupported = true;
        info.sharedLockUnsupported = true;
        info.dropConstraintUnsupported = true;
    } else if (starts("5.")) {
        info.datetimePrecisionDisabled = true;
        info.renameIndexUnsupported = true;
        info.renameColumnUnsupported = true;
        info.sharedLockUnsupported = true;
        info.dropConstraintUnsupported = true;
    }
    if (has("TiDB")) info.renameUniqueColumnUnsupported = true;
    info.version = std::move(version);
    return info;
}

}  // namespace db::mysql
