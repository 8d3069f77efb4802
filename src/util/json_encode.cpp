/*
 * Writes a JsonValue as compact JSON by walking it recursively and appending to one string. Writer
 * picks the form by the alternative held and passes strings and numbers to helpers that append to
 * the same buffer. Strings are checked byte by byte as UTF-8, and numbers are laid out from their
 * shortest scientific digits. The first number that JSON cannot hold stops the walk, and the
 * partial text is discarded.
 */
#include "util/json_encode.hpp"

#include <charconv>
#include <cmath>
#include <string_view>

#include "util/messages.hpp"

namespace util {
namespace {

constexpr std::string_view kHex = "0123456789abcdef";

// Length of the well-formed UTF-8 sequence starting at s[i], or 0 when the byte starts none.
std::size_t utf8Length(std::string_view s, std::size_t i) {
    // Reads past the end yield 0, and cont() also tests the bound, so a sequence cut off by the
    // end of the text counts as malformed.
    auto byte = [&](std::size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u; };
    auto cont = [&](std::size_t k, unsigned lo = 0x80, unsigned hi = 0xBF) {
        unsigned b = byte(k);
        return k < s.size() && b >= lo && b <= hi;
    };
    const unsigned b0 = byte(i);
    if (b0 < 0x80) return 1;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII characters.
    if (b0 >= 0xC2 && b0 <= 0xDF) return cont(i + 1) ? 2 : 0;
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        // The second byte has a narrower range after two lead bytes: 0xE0 needs at least 0xA0,
        // which excludes overlong forms, and 0xED at most 0x9F, which excludes the surrogates
        // U+D800 to U+DFFF.
        const unsigned lo = b0 == 0xE0 ? 0xA0 : 0x80;
        const unsigned hi = b0 == 0xED ? 0x9F : 0xBF;
        return cont(i + 1, lo, hi) && cont(i + 2) ? 3 : 0;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        // Likewise, 0xF0 needs at least 0x90 to exclude overlong forms, and 0xF4 at most 0x8F to
        // stay within U+10FFFF.
        const unsigned lo = b0 == 0xF0 ? 0x90 : 0x80;
        const unsigned hi = b0 == 0xF4 ? 0x8F : 0xBF;
        return cont(i + 1, lo, hi) && cont(i + 2) && cont(i + 3) ? 4 : 0;
    }
    return 0;
}

void writeUnicodeEscape(std::string& out, unsigned code) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(code >> shift) & 0xF];
}

void writeString(std::string& out, std::string_view s) {
    out += '"';
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        switch (c) {
        case '"': out += "\\\""; ++i; continue;
        case '\\': out += "\\\\"; ++i; continue;
        case '\b': out += "\\b"; ++i; continue;
        case '\f': out += "\\f"; ++i; continue;
        case '\n': out += "\\n"; ++i; continue;
        case '\r': out += "\\r"; ++i; continue;
        case '\t': out += "\\t"; ++i; continue;
        // Escaped so the text can sit inside HTML unchanged.
        case '<':
        case '>':
        case '&': writeUnicodeEscape(out, c); ++i; continue;
        default: break;
        }
        if (c < 0x20) {
            writeUnicodeEscape(out, c);
            ++i;
            continue;
        }
        const std::size_t len = utf8Length(s, i);
        // Only one byte is skipped, so that reading resumes at the very next one. A lone 0xE2 0x82
        // therefore gives two replacement characters.
        if (len == 0) {
            writeUnicodeEscape(out, 0xFFFD);
            ++i;
            continue;
        }
        // U+2028 and U+2029 end lines in JavaScript source, so they are escaped too.
        if (len == 3 && c == 0xE2 && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(s[i + 2]) & 0xFE) == 0xA8) {
            // The last byte is 0xA8 or 0xA9 here, and its low bit tells U+2028 from U+2029.
            writeUnicodeEscape(out, 0x2028 + (static_cast<unsigned char>(s[i + 2]) & 1));
        } else {
            out.append(s.substr(i, len));
        }
        i += len;
    }
    out += '"';
}

// "1.2345e+20", "5e-324": the fewest digits that read back as `v`, with a signed two-digit exponent.
std::string shortestScientific(double v) {
    // The longest result, such as "-1.7976931348623157e+308", has 24 characters, so the buffer
    // suffices and the error code is not looked at.
    char buf[32];
    const auto result = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    return std::string(buf, result.ptr);
}

// The shortest digits that read back as `v`, written out without exponent: 1.2345e+20 becomes
// "123450000000000000000" rather than the exact binary value's digits.
void writePlain(std::string& out, double v) {
    const std::string scientific = shortestScientific(v);
    std::string_view text = scientific;
    if (text.front() == '-') {
        out += '-';
        text.remove_prefix(1);
    }
    const auto e = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e)) {
        if (c != '.') digits += c;
    }
    int exponent = 0;
    // A plus sign is skipped because std::from_chars does not accept one; a minus sign is left for
    // it to read.
    const auto exponentText = text.substr(e + (text[e + 1] == '+' ? 2 : 1));
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);
    // 1234.5 arrives as "1.2345e+03": digits "12345", point 4, count 5, written "1234.5". For 1200
    // the digits are "12" and two zeros are appended. For 0.001 the point is -2, which puts two
    // zeros between "0." and "1".
    const int point = exponent + 1;  // digits before the decimal point
    const int count = static_cast<int>(digits.size());
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else if (point >= count) {
        out += digits;
        out.append(static_cast<std::size_t>(point - count), '0');
    } else {
        out.append(digits, 0, static_cast<std::size_t>(point));
        out += '.';
        out.append(digits, static_cast<std::size_t>(point));
    }
}

Result<void> writeNumber(std::string& out, double v) {
    if (std::isnan(v)) return fail(messages::jsonUnsupportedValue("NaN"));
    if (std::isinf(v)) return fail(messages::jsonUnsupportedValue(v > 0 ? "+Inf" : "-Inf"));
    const double magnitude = std::fabs(v);
    // Both 1e-6 and 1e20 are still written plainly, while 1e-7 becomes "1e-07" and 1e21 "1e+21".
    // Zero is exempted, as it would otherwise fall below the lower bound and come out as "0e+00".
    if (magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21)) {
        out += shortestScientific(v);
    } else {
        writePlain(out, v);
    }
    return {};
}

struct Writer {
    std::string out;

    Result<void> write(const JsonValue& value) {
        if (std::holds_alternative<std::nullptr_t>(value)) {
            out += "null";
        } else if (const auto* b = std::get_if<bool>(&value)) {
            out += *b ? "true" : "false";
        } else if (const auto* d = std::get_if<double>(&value)) {
            return writeNumber(out, *d);
        } else if (const auto* s = std::get_if<std::string>(&value)) {
            writeString(out, *s);
        } else if (const auto* list = std::get_if<JsonList>(&value)) {
            out += '[';
            for (std::size_t i = 0; i < list->size(); ++i) {
                if (i) out += ',';
                // A failed element leaves `out` with an unclosed list, so the text is usable only
                // if the outermost write succeeds.
                if (auto r = write((*list)[i]); !r) return r;
            }
            out += ']';
        } else {
            return writeMap(std::get<JsonMap>(value));
        }
        return {};
    }

    Result<void> writeMap(const JsonMap& map) {
        out += '{';
        bool first = true;
        for (const auto& [key, member] : map) {
            if (!first) out += ',';
            first = false;
            writeString(out, key);
            out += ':';
            if (auto r = write(member); !r) return r;
        }
        out += '}';
        return {};
    }
};

}  // namespace

Result<std::string> encodeJson(const JsonValue& value) {
    Writer w;
    if (auto r = w.write(value); !r) return std::unexpected(std::move(r.error()));
    // The explicit move is needed because a member of a local object is not moved implicitly on
    // return.
    return std::move(w.out);
}

}  // namespace util
