/*
 * Decides feature support by comparing a version with a fixed minimum.
 */
#include "db/sqlite/capabilities.hpp"

#include "util/version.hpp"

namespace db::sqlite {

bool supportsReturning(std::string_view version) { return util::versionAtLeast(version, {3, 35, 0}); }

}  // namespace db::sqlite
