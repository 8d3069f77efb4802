#include "schema/naming.hpp"

#include <array>

#include "util/ascii.hpp"
#include "util/sha1.hpp"

namespace schema {
namespace {

// Listed in priority order: where two begin at the same place, the first listed wins ("HTTP" over "HTTPS").
constexpr std::array<std::string_view, 33> kInitialisms = {
    "API", "ASCII", "CPU", "CSS", "DNS", "EOF", "GUID", "HTML", "HTTP", "HTTPS", "ID",
    "IP",  "JSON",  "LHS", "QPS", "RAM", "RHS", "RPC", "SLA",  "SMTP", "SSH",  "TLS",
    "TTL", "UID",   "UI",  "UUID", "URI", "URL", "UTF8", "VM", "XML",  "XSRF", "XSS",
};

char lower(char c) { return util::isUpper(c) ? static_cast<char>(c - 'A' + 'a') : c; }

std::string foldInitialisms(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    std::size_t i = 0;
    while (i < name.size()) {
        std::string_view match;
        // Runs for every column of every table: an initialism begins with a capital letter, so only a
        // capital is compared further, and by its first letter before the whole word.
        for (std::size_t k = 0; util::isUpper(name[i]) && k < kInitialisms.size(); ++k) {
            if (kInitialisms[k].front() == name[i] && name.substr(i).starts_with(kInitialisms[k])) {
                match = kInitialisms[k];
                break;
            }
        }
        if (match.empty()) {
            out += name[i++];
            continue;
        }
        out += match.front();
        for (char c : match.substr(1)) out += lower(c);
        i += match.size();
    }
    return out;
}

std::string snakeCase(std::string_view s) {
    std::string out;
    if (s.empty()) return out;
    out.reserve(s.size() + 4);
    const std::size_t last = s.size() - 1;
    for (std::size_t i = 0; i < last; ++i) {
        char c = s[i];
        if (util::isUpper(c) && i > 0 && s[i - 1] != '_' && s[i + 1] != '_' &&
            !(util::isUpper(s[i - 1]) && (util::isUpper(s[i + 1]) || util::isDigit(s[i + 1])))) {
            out += '_';
        }
        out += lower(c);
    }
    if (util::isUpper(s[last]) && last > 0 && !util::isUpper(s[last - 1])) out += '_';
    out += lower(s[last]);
    return out;
}

}  // namespace

std::string columnName(std::string_view fieldName) { return snakeCase(foldInitialisms(fieldName)); }

std::string generatedName(std::string_view prefix, std::string_view table, std::string_view part,
                          std::size_t limit) {
    std::string name;
    name.append(prefix).append("_").append(table).append("_").append(part);
    for (char& c : name) {
        if (c == '.') c = '_';
    }
    if (name.size() <= limit) return name;
    return name.substr(0, limit - 8) + util::sha1Hex(name).substr(0, 8);
}

}  // namespace schema
