#include "util/duration.hpp"

#include <cstdint>
#include <optional>

#include "util/ascii.hpp"

namespace util {
namespace {

constexpr std::string_view kDurationInvalid = "invalid duration";
constexpr std::string_view kDurationMissingUnit = "missing unit in duration";
std::string durationUnknownUnit(std::string_view unit) { return "unknown unit \"" + std::string(unit) + "\" in duration"; }

using std::uint64_t;
// Exact fraction arithmetic needs the product of up to 18 fraction digits and the
// nanoseconds of an hour, which does not fit in 64 bits.
__extension__ typedef unsigned __int128 Wide;

// Magnitude of the most negative span; positive spans stop one below it.
constexpr uint64_t kLimit = uint64_t{1} << 63;
// Fraction digits beyond the 18th are below a nanosecond even for hours.
constexpr uint64_t kMaxScale = 1'000'000'000'000'000'000;
constexpr uint64_t kSecond = 1'000'000'000;

struct Unit {
    std::string_view name;
    uint64_t nanoseconds;
};
constexpr Unit kUnits[] = {
    {"ns", 1},
    {"us", 1'000},
    {"\u00b5s", 1'000},  // micro sign
    {"\u03bcs", 1'000},  // Greek small letter mu
    {"ms", 1'000'000},
    {"s", kSecond},
    {"m", 60 * kSecond},
    {"h", 3'600 * kSecond},
};

std::unexpected<Error> invalid() { return fail(std::string(kDurationInvalid)); }

/// The digits after the point and their scale (10 to the number of digits kept).
struct Fraction {
    uint64_t digits = 0;
    uint64_t scale = 1;
};

/// "12" of "12.5h", consuming it; nothing when the number does not fit.
std::optional<uint64_t> takeWhole(std::string_view& s) {
    uint64_t value = 0;
    std::size_t n = 0;
    for (; n < s.size() && isDigit(s[n]); ++n) {
        if (value > kLimit / 10) return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(s[n] - '0');
        if (value > kLimit) return std::nullopt;
    }
    s.remove_prefix(n);
    return value;
}

/// "5" of ".5h" (after the point), consuming it; returns how many digits were read.
std::size_t takeFraction(std::string_view& s, Fraction& f) {
    std::size_t n = 0;
    for (; n < s.size() && isDigit(s[n]); ++n) {
        if (f.scale == kMaxScale) continue;
        f.digits = f.digits * 10 + static_cast<uint64_t>(s[n] - '0');
        f.scale *= 10;
    }
    s.remove_prefix(n);
    return n;
}

/// Digits of v / 10^precision after the point, without trailing zeros, and with
/// the point only when there are digits.
std::string fractionText(uint64_t v, int precision) {
    std::string digits(static_cast<std::size_t>(precision), '0');
    for (int i = precision - 1; i >= 0; --i) {
        digits[static_cast<std::size_t>(i)] = static_cast<char>('0' + v % 10);
        v /= 10;
    }
    auto end = digits.find_last_not_of('0');
    if (end == std::string::npos) return {};
    digits.resize(end + 1);
    return "." + digits;
}

std::string fixedPoint(uint64_t v, int precision) {
    uint64_t divisor = 1;
    for (int i = 0; i < precision; ++i) divisor *= 10;
    return std::to_string(v / divisor) + fractionText(v % divisor, precision);
}

}  // namespace

Result<std::chrono::nanoseconds> parseDuration(std::string_view text) {
    std::string_view s = text;
    bool negative = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    if (s == "0") return std::chrono::nanoseconds{0};
    if (s.empty()) return invalid();

    uint64_t total = 0;
    while (!s.empty()) {
        if (s[0] != '.' && !isDigit(s[0])) return invalid();
        const std::size_t before = s.size();
        auto whole = takeWhole(s);
        if (!whole) return invalid();
        const bool hasWhole = s.size() != before;
        Fraction fraction;
        bool hasFraction = false;
        if (!s.empty() && s[0] == '.') {
            s.remove_prefix(1);
            hasFraction = takeFraction(s, fraction) > 0;
        }
        if (!hasWhole && !hasFraction) return invalid();

        std::size_t unitLength = 0;
        while (unitLength < s.size() && s[unitLength] != '.' && !isDigit(s[unitLength])) ++unitLength;
        if (unitLength == 0) return fail(std::string(kDurationMissingUnit));
        const std::string_view unitName = s.substr(0, unitLength);
        s.remove_prefix(unitLength);
        const Unit* unit = nullptr;
        for (const auto& u : kUnits) {
            if (u.name == unitName) unit = &u;
        }
        if (!unit) return fail(durationUnknownUnit(unitName));

        if (*whole > kLimit / unit->nanoseconds) return invalid();
        // The fraction adds less than one unit, so this sum cannot wrap.
        const uint64_t part = *whole * unit->nanoseconds +
                              static_cast<uint64_t>(Wide{fraction.digits} * unit->nanoseconds / fraction.scale);
        if (part > kLimit || part > kLimit - total) return invalid();
        total += part;
    }
    if (!negative && total == kLimit) return invalid();
    // Modular conversion: the negation of kLimit is the most negative count.
    return std::chrono::nanoseconds{static_cast<std::int64_t>(negative ? 0 - total : total)};
}

std::string formatDuration(std::chrono::nanoseconds span) {
    const std::int64_t count = span.count();
    const uint64_t u = count < 0 ? 0 - static_cast<uint64_t>(count) : static_cast<uint64_t>(count);
    std::string out = count < 0 ? "-" : "";
    if (u == 0) return "0s";
    if (u < 1'000) return out + std::to_string(u) + "ns";
    if (u < 1'000'000) return out + fixedPoint(u, 3) + "\u00b5s";
    if (u < kSecond) return out + fixedPoint(u, 6) + "ms";

    const uint64_t seconds = u / kSecond;
    const uint64_t minutes = seconds / 60;
    const uint64_t hours = minutes / 60;
    if (hours > 0) out += std::to_string(hours) + "h";
    if (minutes > 0) out += std::to_string(minutes % 60) + "m";
    return out + std::to_string(seconds % 60) + fractionText(u % kSecond, 9) + "s";
}

}  // namespace util
