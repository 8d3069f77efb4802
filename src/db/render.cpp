/*
 * Turns a statement and its parameters into one readable line of SQL for the trace. renderForTrace
 * scans the text for placeholders and hands each parameter to renderValue, which picks the
 * notation by the type the value holds. Inserted text is not scanned again, so a "?" or "$1"
 * inside a parameter stays as it is.
 */
#include "db/render.hpp"

#include <charconv>

#include "util/ascii.hpp"
#include "util/civil_time.hpp"

namespace db {
namespace {

std::string quoted(std::string_view text, char quote) {
    std::string out;
    out.reserve(text.size() + 2);
    out += quote;
    for (char c : text) {
        if (c == quote) out += quote;
        out += c;
    }
    out += quote;
    return out;
}

/// Decodes one UTF-8 sequence at `i`; returns the code point, or -1 for an invalid byte.
long decodeRune(std::string_view s, std::size_t& i) {
    auto b = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length: 0xC3 shifted right by 5 is 6, so two bytes. A continuation
    // byte in this place gives 0 and counts as invalid, as does a sequence cut off by the end of
    // the text.
    int len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + static_cast<std::size_t>(len) > s.size()) {
        ++i;
        return -1;
    }
    long cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (int k = 1; k < len; ++k) {
        auto c = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if ((c & 0xC0) != 0x80) {
            ++i;
            return -1;
        }
        // Each further byte adds six bits: 0xC3 0xA9 starts at 3 and becomes 3 * 64 + 41 = 233,
        // which is U+00E9.
        cp = (cp << 6) | (c & 0x3F);
    }
    i += static_cast<std::size_t>(len);
    return cp;
}

bool printableText(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        long cp = decodeRune(s, i);
        // The -1 of an invalid sequence fails the first test too, as do tabs and line breaks. One
        // such character makes the whole value unprintable.
        if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || cp == 0xFFFD) return false;
    }
    return true;
}

}  // namespace

std::string shortestDecimal(double v) {
    // Large enough for any finite double: the longest take a sign, "0." and about 324 decimals.
    // The result of to_chars is therefore used without a look at its error code.
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return std::string(buf, res.ptr);
}

std::string renderValue(const Value& v, char quote) {
    struct Visitor {
        char quote;
        std::string operator()(std::monostate) const { return "NULL"; }
        std::string operator()(bool b) const { return b ? "true" : "false"; }
        std::string operator()(std::int64_t i) const { return std::to_string(i); }
        std::string operator()(std::uint64_t i) const { return std::to_string(i); }
        std::string operator()(double d) const { return shortestDecimal(d); }
        std::string operator()(const std::string& s) const { return quoted(s, quote); }
        std::string operator()(const Bytes& b) const {
            return printableText(b.data) ? quoted(b.data, quote) : quoted("<binary>", quote);
        }
        std::string operator()(const DateTime& t) const {
            if (t.zero) return quoted("0000-00-00 00:00:00", quote);
            return quoted(util::formatDateTime(t, 3), quote);
        }
    };
    return std::visit(Visitor{quote}, v);
}

std::string renderForTrace(const Syntax& syntax, std::string_view sql, std::span<const Value> args,
                           const std::function<DateTime(const DateTime&)>& zone) {
    auto render = [&](const Value& v) {
        if (zone) {
            // A zero date is no moment that a time zone could shift, so it goes to renderValue
            // unchanged.
            if (auto* t = std::get_if<DateTime>(&v); t && !t->zero) return renderValue(zone(*t), syntax.traceQuote());
        }
        return renderValue(v, syntax.traceQuote());
    };
    std::string out;
    out.reserve(sql.size() + 16 * args.size());
    if (syntax.numberedPlaceholders()) {
        for (std::size_t i = 0; i < sql.size();) {
            if (sql[i] == '$' && i + 1 < sql.size() && util::isDigit(sql[i + 1])) {
                std::size_t j = i + 1;
                std::size_t n = 0;
                while (j < sql.size() && util::isDigit(sql[j])) {
                    n = n * 10 + static_cast<std::size_t>(sql[j] - '0');
                    // With two parameters, "$12" reads 1, then 12, which is capped to 3. That is
                    // out of range, so the text "$12" is copied as it stands; "$0" stays too.
                    if (n > args.size()) n = args.size() + 1;  // no overflow on long digit runs
                    ++j;
                }
                if (n >= 1 && n <= args.size()) {
                    out += render(args[n - 1]);
                    i = j;
                    continue;
                }
                out.append(sql.substr(i, j - i));
                i = j;
                continue;
            }
            out += sql[i++];
        }
        return out;
    }
    std::size_t next = 0;
    for (char c : sql) {
        // Question marks beyond the last parameter stay in the text.
        if (c == '?' && next < args.size()) {
            out += render(args[next++]);
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace db
