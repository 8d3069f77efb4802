/*
 * Turns a zone name into a list of UTC offsets read from a compiled TZif file and looks instants
 * up in it. loadTimeZone screens the name, reads the whole file into memory and passes it to
 * parseBlock, first for the 32-bit block and then for the 64-bit block behind it, whose position
 * only the first parse can tell. offsetAt searches the transitions, which must be in ascending
 * order, and hands instants from the last one on to the footer's rule when there is one.
 */
#include "util/time_zone.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "util/ascii.hpp"
#include "util/messages.hpp"

namespace util {
namespace {

constexpr std::string_view kZoneDir = "/usr/share/zoneinfo/";

std::int64_t readBigEndian(const std::string& data, std::size_t pos, int bytes) {
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | static_cast<unsigned char>(data[pos + static_cast<std::size_t>(i)]);
    // Narrowing to 32 bits first keeps the sign: ff ff f1 f0 gives -3600, not 4294963696.
    if (bytes == 4) return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    return static_cast<std::int64_t>(v);
}

/// Zone names are paths below the zone directory: no "..", no absolute paths.
bool plausibleName(std::string_view name) {
    if (name.empty() || name.front() == '/' || name.find("..") != std::string_view::npos) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return isAlnum(c) || c == '/' || c == '_' || c == '-' || c == '+';
    });
}

/// The rule of the footer that follows the 64-bit block ("\nCET-1CEST,M3.5.0,M10.5.0/3\n"): what holds
/// after the last transition the file lists. Nothing when the footer is empty or unreadable.
std::optional<ZoneRule> footerRule(const std::string& data, std::size_t pos) {
    if (pos >= data.size() || data[pos] != '\n') return std::nullopt;
    const std::size_t close = data.find('\n', pos + 1);
    if (close == std::string::npos) return std::nullopt;
    // An empty footer, two newlines in a row, passes an empty text, which the parser refuses for
    // want of a name.
    return ZoneRule::parse(std::string_view(data).substr(pos + 1, close - pos - 1));
}

/// Parses one TZif data block starting at `pos`; `wide` selects 64-bit transition times.
std::optional<TimeZone> parseBlock(const std::string& data, std::size_t pos, bool wide, std::size_t* end) {
    // The header takes 44 bytes, with six four-byte counts in bytes 20 to 43.
    if (data.size() < pos + 44 || data.compare(pos, 4, "TZif") != 0) return std::nullopt;
    auto count = [&](int i) { return static_cast<std::size_t>(readBigEndian(data, pos + 20 + 4 * static_cast<std::size_t>(i), 4)); };
    const std::size_t isut = count(0), isstd = count(1), leap = count(2), times = count(3), types = count(4),
                      chars = count(5);
    const std::size_t timeSize = wide ? 8 : 4;
    std::size_t p = pos + 44;
    // The arrays follow one another without padding. Two transitions, two types and 8 name bytes
    // take 2*4 + 2 + 2*6 + 8 = 30 bytes in the 32-bit block and 38 in the 64-bit one.
    const std::size_t need = times * timeSize + times + types * 6 + chars + leap * (timeSize + 4) + isstd + isut;
    // Type 0 must exist because it gives the offset before the first transition.
    if (types == 0 || data.size() < p + need) return std::nullopt;
    const std::size_t idxAt = p + times * timeSize;
    const std::size_t typeAt = idxAt + times;
    auto typeOffset = [&](std::size_t t) { return static_cast<std::int32_t>(readBigEndian(data, typeAt + 6 * t, 4)); };
    std::vector<TimeZone::Transition> transitions;
    transitions.reserve(times);
    for (std::size_t i = 0; i < times; ++i) {
        auto type = static_cast<unsigned char>(data[idxAt + i]);
        // An index past the type table would take an offset from unrelated bytes.
        if (type >= types) return std::nullopt;
        transitions.push_back({readBigEndian(data, p + i * timeSize, static_cast<int>(timeSize)), typeOffset(type)});
    }
    if (end) *end = p + need;
    return TimeZone(typeOffset(0), std::move(transitions), wide ? footerRule(data, p + need) : std::nullopt);
}

}  // namespace

std::chrono::seconds TimeZone::offsetAt(std::chrono::sys_time<std::chrono::microseconds> instant) const {
    const auto secs = std::chrono::floor<std::chrono::seconds>(instant).time_since_epoch().count();
    // Finds the first transition after the instant, so the one before it applies. With transitions
    // at 100 and 200, second 99 gets the initial offset, 100 the first transition's, and 200 the
    // rule's or else the second transition's.
    auto it = std::upper_bound(transitions_.begin(), transitions_.end(), secs,
                               [](std::int64_t s, const Transition& t) { return s < t.at; });
    if (it == transitions_.begin()) return std::chrono::seconds{initial_};
    if (it == transitions_.end() && rule_) return rule_->offsetAt(secs);
    return std::chrono::seconds{std::prev(it)->offset};
}

std::optional<TimeZone> loadTimeZone(std::string_view name) {
    if (name.empty() || name == "UTC") return TimeZone(0, {});
    if (!plausibleName(name)) return std::nullopt;
    const std::string path = std::string(kZoneDir) + std::string(name);
    // Reading a directory ("America") throws from the stream instead of failing.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t end = 0;
    auto v1 = parseBlock(data, 0, false, &end);
    if (!v1) return std::nullopt;
    if (data.size() > 4 && data[4] >= '2') {
        // If the 64-bit block does not parse, the 32-bit one still serves, without a footer rule.
        if (auto v2 = parseBlock(data, end, true, nullptr)) return v2;
    }
    return v1;
}

Result<void> checkZoneName(std::string_view name) {
    if (name == "Local" || loadTimeZone(name)) return {};
    return fail(messages::unknownTimeZone(name));
}

}  // namespace util
