/*
 * Turns arbitrary bytes into one double-quoted line of text. quoteText walks the input from the
 * front, asks decodeUtf8 for the next code point and then copies it, escapes it or, where decoding
 * fails, writes a single byte in hex. The helpers keep no state; the remaining view is the only
 * thing that advances.
 */
#include "db/text_quote.hpp"

#include <cstdint>

namespace db {
namespace {

constexpr char kHex[] = "0123456789abcdef";

/// Decodes one UTF-8 sequence at the front of `s`; width 0 when it is not valid UTF-8.
struct Decoded {
    char32_t rune;
    std::size_t width;
};

// Reads s[0] unchecked, so the caller must pass at least one byte. The lead byte gives the width
// and the top bits of the rune, and each further byte adds six bits: C3 A9 gives 0x03, then 0x03
// << 6 | 0x29 = 0xE9.
Decoded decodeUtf8(std::string_view s) {
    const auto b0 = static_cast<unsigned char>(s[0]);
    if (b0 < 0x80) return {b0, 1};
    std::size_t width = 0;
    char32_t rune = 0;
    // The smallest rune that needs this width; anything below it is an overlong form and refused,
    // as C0 80 is, which decodes to 0.
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        width = 2, rune = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        width = 3, rune = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        width = 4, rune = b0 & 0x07, min = 0x10000;
    } else {
        return {0, 0};
    }
    // A sequence cut off by the end of the text counts as invalid, which also keeps the loop below
    // inside the view.
    if (s.size() < width) return {0, 0};
    for (std::size_t i = 1; i < width; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xC0) != 0x80) return {0, 0};
        rune = (rune << 6) | (b & 0x3F);
    }
    if (rune < min || rune > 0x10FFFF || (rune >= 0xD800 && rune <= 0xDFFF)) return {0, 0};
    return {rune, width};
}

/// Printable beyond ASCII: everything but controls, format characters, separators other than
/// the space, private use and non-characters. Unassigned code points count as printable.
bool printable(char32_t r) {
    if (r < 0x20 || r == 0x7F) return false;
    if (r < 0x7F) return true;
    struct Range {
        char32_t first, last;
    };
    // Both ends of a range belong to it, so 0xA0, the no-break space, is hidden and 0xA1 is
    // printable.
    static constexpr Range kHidden[] = {
        {0x80, 0xA0},       {0xAD, 0xAD},       {0x600, 0x605},     {0x61C, 0x61C},   {0x6DD, 0x6DD},
        {0x70F, 0x70F},     {0x1680, 0x1680},   {0x180E, 0x180E},   {0x2000, 0x200F},   {0x2028, 0x202F}, {0x205F, 0x206F},
        {0x3000, 0x3000},   {0xE000, 0xF8FF},   {0xFEFF, 0xFEFF},   {0xFFF0, 0xFFFB}, {0xFFFE, 0xFFFF},
        {0xE0000, 0xE007F}, {0xF0000, 0x10FFFF},
    };
    for (const auto& range : kHidden) {
        if (r >= range.first && r <= range.last) return false;
    }
    return true;
}

void appendHexByte(std::string& out, unsigned char b) {
    out += "\\x";
    out += kHex[b >> 4];
    out += kHex[b & 0xF];
}

void appendCodePoint(std::string& out, char32_t r) {
    const int digits = r < 0x10000 ? 4 : 8;
    out += digits == 4 ? "\\u" : "\\U";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(r >> shift) & 0xF];
}

}  // namespace

std::string quoteText(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    while (!text.empty()) {
        const Decoded d = decodeUtf8(text);
        // Only one byte is dropped, so decoding resumes at the very next one and a valid character
        // after a broken sequence survives: E2 82 followed by a quote gives \xe2\x82\".
        if (d.width == 0) {
            appendHexByte(out, static_cast<unsigned char>(text[0]));
            text.remove_prefix(1);
            continue;
        }
        const char32_t r = d.rune;
        switch (r) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        default:
            if (printable(r)) {
                out.append(text.substr(0, d.width));
            } else if (r < 0x80) {
                // The ASCII controls without a short escape end up here, such as 0x01 as \x01 and
                // 0x7F as \x7f.
                appendHexByte(out, static_cast<unsigned char>(r));
            } else {
                appendCodePoint(out, r);
            }
        }
        text.remove_prefix(d.width);
    }
    out += '"';
    return out;
}

}  // namespace db
