#include "util/text_quote.hpp"

#include <algorithm>
#include <cstddef>

namespace util {
namespace {

struct CodePointRange {
    char32_t first, last;
};

// Controls, format characters, separators other than the space, surrogates and private
// use (Unicode 14). Unassigned code points count as printable: they may be assigned later,
// and a table of them would age with every Unicode release.
constexpr CodePointRange kNonPrintable[] = {
    {0x0000, 0x001f},   {0x007f, 0x00a0},   {0x00ad, 0x00ad},   {0x0600, 0x0605},   {0x061c, 0x061c},
    {0x06dd, 0x06dd},   {0x070f, 0x070f},   {0x0890, 0x0891},   {0x08e2, 0x08e2},   {0x1680, 0x1680},
    {0x180e, 0x180e},   {0x2000, 0x200f},   {0x2028, 0x202f},   {0x205f, 0x2064},   {0x2066, 0x206f},
    {0x3000, 0x3000},   {0xd800, 0xf8ff},   {0xfdd0, 0xfdef},   {0xfeff, 0xfeff},   {0xfff9, 0xfffb},
    {0x110bd, 0x110bd}, {0x110cd, 0x110cd}, {0x13430, 0x13438}, {0x1bca0, 0x1bca3}, {0x1d173, 0x1d17a},
    {0xe0001, 0xe0001}, {0xe0020, 0xe007f}, {0xf0000, 0x10ffff},
};

bool isPrintable(char32_t c) {
    if (c >= 0x20 && c < 0x7f) return true;
    if ((c & 0xfffe) == 0xfffe) return false;  // the two noncharacters at the end of each plane
    auto it = std::upper_bound(std::begin(kNonPrintable), std::end(kNonPrintable), c,
                               [](char32_t v, const CodePointRange& r) { return v < r.first; });
    return it == std::begin(kNonPrintable) || c > std::prev(it)->last;
}

/// One decoded character; length 0 when the byte at the position starts no valid sequence.
struct Decoded {
    char32_t codePoint;
    std::size_t length;
};

Decoded decodeAt(std::string_view s, std::size_t i) {
    const auto lead = static_cast<unsigned char>(s[i]);
    if (lead < 0x80) return {lead, 1};
    // Lead bytes 0xc0, 0xc1 and 0xf5 upwards could only start overlong or too large forms.
    const std::size_t length = lead < 0xc2 ? 0 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : lead < 0xf5 ? 4 : 0;
    if (length == 0) return {0, 0};
    constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    const char32_t smallest = kSmallest[length];
    char32_t c = lead & (0x7fu >> length);
    if (s.size() - i < length) return {0, 0};
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(s[i + k]);
        if ((next & 0xc0) != 0x80) return {0, 0};
        c = (c << 6) | (next & 0x3f);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not valid UTF-8.
    if (c < smallest || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) return {0, 0};
    return {c, length};
}

void appendHex(std::string& out, char32_t value, int digits) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xf];
}

void appendEscaped(std::string& out, char32_t c) {
    switch (c) {
    case '\a': out += "\\a"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\v': out += "\\v"; return;
    default: break;
    }
    if (c < 0x20 || c == 0x7f) {
        out += "\\x";
        appendHex(out, c, 2);
    } else if (c < 0x10000) {
        out += "\\u";
        appendHex(out, c, 4);
    } else {
        out += "\\U";
        appendHex(out, c, 8);
    }
}

}  // namespace

std::string replaceInvalidUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto d = decodeAt(text, i);
        if (d.length == 0) {
            out += "\uFFFD";
            ++i;
        } else {
            out.append(text.substr(i, d.length));
            i += d.length;
        }
    }
    return out;
}

std::string quoteText(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        const auto d = decodeAt(text, i);
        if (d.length == 0) {
            out += "\\x";
            appendHex(out, static_cast<unsigned char>(text[i]), 2);
            ++i;
            continue;
        }
        if (d.codePoint == '"' || d.codePoint == '\\') {
            out += '\\';
            out += static_cast<char>(d.codePoint);
        } else if (isPrintable(d.codePoint)) {
            out.append(text.substr(i, d.length));
        } else {
            appendEscaped(out, d.codePoint);
        }
        i += d.length;
    }
    out += '"';
    return out;
}

}  // namespace util
