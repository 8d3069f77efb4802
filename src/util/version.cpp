/*
 * Compares numbers from left to right until one differs, a missing part counting as 0:
 * "10.5.23-log" meets {10, 5} but not {10, 6}.
 */
#include "util/version.hpp"

#include "util/ascii.hpp"

namespace util {

bool versionAtLeast(std::string_view version, std::initializer_list<int> minimum) {
    std::size_t pos = 0;
    for (int want : minimum) {
        long have = 0;
        bool digits = false;
        while (pos < version.size() && isDigit(version[pos])) {
            // Digits after the seventh are skipped, so a long run cannot overflow.
            if (have < 1'000'000) have = have * 10 + (version[pos] - '0');
            digits = true;
            ++pos;
        }
        if (!digits) have = 0;
        if (have != want) return have > want;
        while (pos < version.size() && version[pos] != '.') ++pos;
        if (pos < version.size()) ++pos;
    }
    return true;
}

}  // namespace util
