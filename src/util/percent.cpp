/*
 * Decodes percent escapes in one pass over the text, copying other bytes as they are. The output
 * is not checked as UTF-8 and may contain zero bytes.
 */
#include "util/percent.hpp"

#include "util/messages.hpp"

namespace util {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

Result<std::string> percentDecode(std::string_view text, PlusSign plus) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // Both digits must lie inside the text, so "%4" at the end fails. "%41" gives 4 * 16 +
            // 1 = 65, the letter A.
            const int hi = i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
            const int lo = hi >= 0 ? hexValue(text[i + 2]) : -1;
            if (lo < 0) return fail(messages::invalidEscape(text.substr(i, 3)));
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else if (c == '+' && plus == PlusSign::Space) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace util
