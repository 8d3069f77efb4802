/*
 * Decides whether a zone name is usable by looking for its file under kZoneDir. Only the file's
 * first four bytes are read; the zone rules behind them are not parsed.
 */
#include "db/time_zone.hpp"

#include <fstream>
#include <string>

#include "db/connstring_messages.hpp"

namespace db {
namespace {

constexpr std::string_view kZoneDir = "/usr/share/zoneinfo/";
constexpr std::string_view kZoneFileMagic = "TZif";

bool isZoneFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char magic[4] = {};
    // Reading a directory fails here as well, so "America" is no zone.
    if (!in.read(magic, sizeof magic)) return false;
    return std::string_view(magic, sizeof magic) == kZoneFileMagic;
}

}  // namespace

Result<void> checkTimeZone(std::string_view name) {
    namespace msg = connstring_messages;
    if (name.empty() || name == "UTC" || name == "Local") return {};
    // These names are refused before the path is built: ".." could lead out of kZoneDir, and a NUL
    // would end the path early when the file is opened.
    if (name.find("..") != std::string_view::npos || name[0] == '/' || name[0] == '\\' ||
        name.find('\0') != std::string_view::npos) {
        return fail(std::string(msg::kInvalidZoneName));
    }
    if (!isZoneFile(std::string(kZoneDir) + std::string(name))) return fail(msg::unknownTimeZone(name));
    return {};
}

}  // namespace db
