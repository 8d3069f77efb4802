/*
 * Parses a decimal integer by gathering its magnitude unsigned, applying the sign at the end and
 * then checking the caller's bounds.
 */
#include "util/parse_int.hpp"

#include <limits>

#include "util/messages.hpp"

namespace util {

Result<std::int64_t> parseInteger(std::string_view text, std::int64_t min, std::int64_t max, Sign sign) {
    namespace msg = messages;
    std::string_view digits = text;
    bool negative = false;
    if (sign == Sign::Allowed && !digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
        negative = digits[0] == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) return fail(msg::intSyntax(text));
    // Magnitudes up to 2^63 fit, so the most negative value parses too.
    constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;
    std::uint64_t magnitude = 0;
    bool overflow = false;
    for (char c : digits) {
        if (c < '0' || c > '9') return fail(msg::intSyntax(text));
        const auto d = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying whether magnitude * 10 + d would pass 2^63. The loop runs on
        // after an overflow, so a later stray character is still reported as a syntax error, not a
        // range error.
        if (magnitude > (kLimit - d) / 10) overflow = true;
        if (!overflow) magnitude = magnitude * 10 + d;
    }
    if (overflow || (!negative && magnitude == kLimit)) return fail(msg::intRange(text));
    // Unsigned negation wraps, which turns 2^63 into the smallest int64 value.
    const std::int64_t value = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    if (value < min || value > max) return fail(msg::intRange(text));
    return value;
}

}  // namespace util
